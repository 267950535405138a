// Percent-encoding and -decoding with the URL Standard's percent-encode sets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::url::detail {

// One bit per percent-encode set. Each set holds every byte below 0x20 and above 0x7E; a byte of a non-ASCII
// character is always encoded, which is what UTF-8 percent-encoding of a code point gives.
enum encode_set : std::uint8_t {
    c0_control_set = 1U << 0,
    fragment_set = 1U << 1,
    query_set = 1U << 2,
    special_query_set = 1U << 3,
    path_set = 1U << 4,
    userinfo_set = 1U << 5,
    component_set = 1U << 6,
    form_urlencoded_set = 1U << 7,
};

namespace tables {

constexpr bool listed(int b, std::string_view chars) {
    for (const char c : chars) {
        if (static_cast<unsigned char>(c) == b) return true;
    }
    return false;
}

constexpr std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool c0 = b < 0x20 || b > 0x7E;
        const bool fragment = c0 || listed(b, " \"<>`");
        const bool query = c0 || listed(b, " \"#<>");
        const bool special_query = query || b == '\'';
        const bool path = query || listed(b, "?^`{}");
        const bool userinfo = path || listed(b, "/:;=@[\\]|");
        const bool component = userinfo || listed(b, "$%&+,");
        const bool form = component || listed(b, "!'()~");
        table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(
            (c0 ? c0_control_set : 0) | (fragment ? fragment_set : 0) | (query ? query_set : 0) |
            (special_query ? special_query_set : 0) | (path ? path_set : 0) | (userinfo ? userinfo_set : 0) |
            (component ? component_set : 0) | (form ? form_urlencoded_set : 0));
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> encode = make_encode_table();

}  // namespace tables

inline bool in_set(unsigned char b, encode_set set) {
    return (tables::encode[b] & set) != 0;
}

// Bytes that end a run the parser collects: one bit per kind of run, above the encode-set bits.
enum stop_set : std::uint16_t {
    stop_none = 0,
    stop_special_path = 1U << 8,  // "/", "\\", "?", "#": a path segment or the authority of a special URL
    stop_path = 1U << 9,          // "/", "?", "#": the same for other URLs
    stop_query = 1U << 10,        // "#"
    stop_opaque_path = 1U << 11,  // "?", "#"
};

namespace tables {

constexpr std::array<std::uint16_t, 256> make_scan_table() {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        table[b] = encode[b];
    }
    for (const char c : std::string_view("/\\?#")) {
        table[static_cast<unsigned char>(c)] |= stop_special_path;
    }
    for (const char c : std::string_view("/?#")) {
        table[static_cast<unsigned char>(c)] |= stop_path;
    }
    table['#'] |= stop_query | stop_opaque_path;
    table['?'] |= stop_opaque_path;
    return table;
}

inline constexpr std::array<std::uint16_t, 256> scan = make_scan_table();

}  // namespace tables

// Appends bytes from offset `from` up to the first byte of `stop` (or the end), percent-encoding those in
// `set`, in a single pass. Returns the offset of the stop byte, or bytes.size().
std::size_t append_encoded_until(std::string& out, std::string_view bytes, std::size_t from, encode_set set,
                                 stop_set stop);

// Offset of the first byte of `stop` at or after `from`, or bytes.size().
std::size_t find_stop(std::string_view bytes, std::size_t from, stop_set stop);

inline bool is_hex_digit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// "%XX" with upper-case hex digits.
void append_percent_encoded_byte(std::string& out, unsigned char b);

// Appends bytes, percent-encoding those in the set. Runs of bytes outside the set are copied in one go.
void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set);

// The percent-decoding of a byte sequence: "%" followed by two hex digits becomes that byte; any other "%"
// stays.
std::string percent_decode(std::string_view bytes);

}  // namespace vesk::url::detail
