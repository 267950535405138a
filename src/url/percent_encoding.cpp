/*
 * Percent-encodes bytes into an output string under one of the URL Standard's encode sets,
 * percent-decodes them, and serialises form data. Each encoder copies runs of unencoded bytes in
 * one append and writes each escape through append_percent_encoded_byte. append_encoded_until also
 * stops at the first byte of a stop set and returns its offset, so a caller can encode a component
 * and learn where it ends in one pass. For six known pairs of encode set and stop set it skips
 * ordinary bytes in blocks with find_interesting; for any other pair it walks tables::scan, whose
 * low byte holds encode-set bits and whose high bits hold stop bits.
 */
#include "url/percent_encoding.h"

#include "url/byte_scan.h"

#include "url/url.h"

namespace vesk::url {
namespace detail {

// The upper nibble and then the lower nibble index the digit table: 0xE9 gives digits[14] and
// digits[9], so "%E9".
void append_percent_encoded_byte(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', digits[b >> 4], digits[b & 0xF]};
    out.append(encoded, 3);
}

void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!in_set(b, set)) continue;
        // Flushes the run of unencoded bytes since the last escape, so "a b" in the query set
        // becomes "a", then "%20", then the "b" appended after the loop.
        out.append(bytes.substr(run_start, i - run_start));
        append_percent_encoded_byte(out, b);
        run_start = i + 1;
    }
    // The tail after the last encoded byte, or the whole input when nothing needed encoding; empty
    // input appends nothing.
    out.append(bytes.substr(run_start));
}

namespace {

// The general case, one byte at a time through the table.
std::size_t append_encoded_until_by_table(std::string& out, std::string_view bytes, std::size_t from,
                                          encode_set set, stop_set stop) {
    // Encode bits sit in the low byte and stop bits above it, so one mask finds every byte that
    // needs either action.
    const unsigned mask = static_cast<unsigned>(set) | static_cast<unsigned>(stop);
    std::size_t run_start = from;
    std::size_t i = from;
    for (; i < bytes.size(); ++i) {
        const unsigned flags = tables::scan[static_cast<unsigned char>(bytes[i])];
        if ((flags & mask) == 0) continue;
        // A stop takes precedence over encoding: '#' is in path_set and in stop_path, so "a#b"
        // with that pair ends at offset 1 instead of writing "%23".
        if ((flags & stop) != 0) break;
        out.append(bytes.data() + run_start, i - run_start);
        append_percent_encoded_byte(out, static_cast<unsigned char>(bytes[i]));
        run_start = i + 1;
    }
    // The pending run is flushed both at a stop and at the end; i is then the stop offset or
    // bytes.size().
    out.append(bytes.data() + run_start, i - run_start);
    return i;
}

// The same for a combination whose bytes to encode and stop bytes are, together, exactly the interesting
// bytes of find_interesting<below, true, listed...>: long runs of ordinary bytes are skipped in blocks.
template <unsigned char below, char... listed>
std::size_t append_encoded_until_scanning(std::string& out, std::string_view bytes, std::size_t from,
                                          encode_set set, stop_set stop) {
    std::size_t i = from;
    for (;;) {
        const std::size_t j = find_interesting<below, true, listed...>(bytes, i);
        out.append(bytes.data() + i, j - i);
        if (j == bytes.size()) return j;
        const auto b = static_cast<unsigned char>(bytes[j]);
        const unsigned flags = tables::scan[b];
        if ((flags & stop) != 0) return j;
        if ((flags & set) != 0) {
            append_percent_encoded_byte(out, b);
        } else {
            // A byte that was reported but belongs to neither the stop set nor the encode set is
            // copied unchanged.
            out += static_cast<char>(b);
        }
        i = j + 1;
    }
}

}  // namespace

std::size_t append_encoded_until(std::string& out, std::string_view bytes, std::size_t from, encode_set set,
                                 stop_set stop) {
    // Each pair lists the printable members of its encode set plus its stop bytes. Space and
    // control bytes come from the lower bound instead: 0x21 here, and 0x20 for the C0 control set,
    // which does not hold space. Any other pair takes the table walk.
    if (set == path_set && stop == stop_special_path) {
        return append_encoded_until_scanning<0x21, '"', '#', '<', '>', '?', '^', '`', '{', '}', '/', '\\'>(
            out, bytes, from, set, stop);
    }
    if (set == path_set && stop == stop_path) {
        return append_encoded_until_scanning<0x21, '"', '#', '<', '>', '?', '^', '`', '{', '}', '/'>(
            out, bytes, from, set, stop);
    }
    if (set == special_query_set && stop == stop_query) {
        return append_encoded_until_scanning<0x21, '"', '#', '<', '>', '\''>(out, bytes, from, set, stop);
    }
    if (set == query_set && stop == stop_query) {
        return append_encoded_until_scanning<0x21, '"', '#', '<', '>'>(out, bytes, from, set, stop);
    }
    if (set == fragment_set && stop == stop_none) {
        return append_encoded_until_scanning<0x21, '"', '<', '>', '`'>(out, bytes, from, set, stop);
    }
    if (set == c0_control_set && stop == stop_opaque_path) {
        return append_encoded_until_scanning<0x20, '?', '#'>(out, bytes, from, set, stop);
    }
    return append_encoded_until_by_table(out, bytes, from, set, stop);
}

std::size_t find_stop(std::string_view bytes, std::size_t from, stop_set stop) {
    if (stop == stop_special_path) return find_interesting<0, false, '/', '\\', '?', '#'>(bytes, from);
    if (stop == stop_path) return find_interesting<0, false, '/', '?', '#'>(bytes, from);
    // Stops other than the two path stops walk the scan table; stop_none has no bits, so the loop
    // runs on to bytes.size().
    while (from < bytes.size() && (tables::scan[static_cast<unsigned char>(bytes[from])] & stop) == 0) {
        ++from;
    }
    return from;
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    // Decoding never lengthens the input: each three-byte escape yields one byte.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The check i + 2 < size keeps both hex digits in range, so a "%4" at the end, or "%zz",
        // is copied unchanged.
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_hex_digit(bytes[i + 1]) &&
            is_hex_digit(bytes[i + 2])) {
            // For example, '4' and '1' give 4*16+1 = 65, which is 'A'; i += 2 plus the loop step
            // skips the whole escape.
            out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace detail

std::string form_urlencode(std::string_view bytes) {
    std::string out;
    // Reserves room for half again the input; a longer result simply grows the string.
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!detail::in_set(b, detail::form_urlencoded_set)) continue;
        out.append(bytes.substr(run_start, i - run_start));
        // Space is in form_urlencoded_set, so it reaches this point and becomes '+' rather than
        // "%20": "a b&" gives "a+b%26".
        if (b == ' ') {
            out += '+';
        } else {
            detail::append_percent_encoded_byte(out, b);
        }
        run_start = i + 1;
    }
    out.append(bytes.substr(run_start));
    return out;
}

}  // namespace vesk::url
