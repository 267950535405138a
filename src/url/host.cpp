/*
 * Turns the text of a URL host into its serialised form, or rejects it with nullopt. parse_host
 * chooses the route: bracketed text goes to the IPv6 parser and serializer, and the host of a URL
 * that is not special is checked and percent-encoded as an opaque host. A special host first takes
 * the ASCII route, which lower-cases it while checking it; when that finds non-ASCII bytes or "%",
 * the host is percent-decoded and handed to domain_to_ascii_checked, which sends non-ASCII input
 * to ICU through icu_to_ascii. Whatever ASCII domain comes out is then tested for a numeric last
 * label, and if it has one it must parse as IPv4 and is written back in dotted decimal. The
 * opaque-host and domain checks share one compile-time byte table.
 */
#include "url/host.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "url/byte_scan.h"
#include "url/idna.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace vesk::url::detail {
namespace {

// Bit flags stored per byte in host_table. Every byte with forbidden_host also has
// forbidden_domain, so the domain check is the stricter one.
enum host_flag : std::uint8_t { forbidden_host = 1, forbidden_domain = 2 };

constexpr std::array<std::uint8_t, 256> make_host_table() {
    std::array<std::uint8_t, 256> table{};
    // The length is given explicitly so that the leading NUL counts as one of the 17 bytes;
    // building the view from a bare char pointer would stop at that NUL and give an empty set.
    constexpr std::string_view forbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    for (const char c : forbidden) {
        table[static_cast<unsigned char>(c)] = forbidden_host | forbidden_domain;
    }
    // Every C0 control is forbidden in a domain. Those already in the list above keep both bits
    // because of the |=.
    for (int b = 0; b < 0x20; ++b) {
        table[static_cast<std::size_t>(b)] |= forbidden_domain;
    }
    table['%'] |= forbidden_domain;
    table[0x7F] |= forbidden_domain;
    return table;
}

constexpr std::array<std::uint8_t, 256> host_table = make_host_table();

// True at the first byte whose table entry has the flag bit set; false for empty s.
bool has_flag(std::string_view s, host_flag flag) {
    for (const char c : s) {
        if ((host_table[static_cast<unsigned char>(c)] & flag) != 0) return true;
    }
    return false;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// ---- IPv4 ----

// Any value above 2^32 fails the range checks, so larger numbers saturate here instead of overflowing.
constexpr std::uint64_t ipv4_saturation = std::uint64_t{1} << 33;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part fails, so "1..2" is not an IPv4 address.
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    // "0x" with nothing after it leaves s empty, the loop never runs, and the result is 0.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : s) {
        unsigned digit = 0;
        if (radix == 16 && is_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (is_digit(c) && static_cast<unsigned>(c - '0') < radix) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Once the value reaches 2^33, value * 16 + 15 stays far below 2^64, and the saturated
        // value is larger than 255 and 2^32, so it fails every range check in parse_ipv4.
        if (value > ipv4_saturation) value = ipv4_saturation;
    }
    return value;
}

// The last label, ignoring one trailing empty label.
std::string_view last_label(std::string_view s) {
    // Only one trailing dot is dropped: "a.." becomes "a.", whose last label is empty, so
    // ends_in_a_number is false.
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    const std::size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(dot + 1);
}

bool ends_in_a_number(std::string_view s) {
    const std::string_view last = last_label(s);
    // Both a decimal number and "0x..." start with a digit.
    if (last.empty() || !is_digit(last.front())) return false;
    // An all-decimal label counts even when it is too large or is octal-looking, e.g. "foo.09";
    // parse_ipv4 then fails on it and the whole host is rejected.
    bool all_digits = true;
    for (const char c : last) {
        all_digits = all_digits && is_digit(c);
    }
    // A label such as "0x1g" starts with a digit but is neither decimal nor a valid number, so the
    // host stays a domain.
    return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    // The size test keeps a lone "." from becoming an empty string.
    if (s.size() > 1 && s.back() == '.') s.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part =
            s.substr(start, dot == std::string_view::npos ? s.size() - start : dot - start);
        // A fifth part fails before it is even parsed.
        if (count == 4) return std::nullopt;
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Every part except the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part fills the bytes left over: below 2^32 when it stands alone and below 2^8 when
    // there are four parts. For "192.168.257" count is 3, 257 < 2^16, and the address is 192<<24 +
    // 168<<16 + 257, which prints as 192.168.1.1.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    out.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

// ---- IPv6 ----

using ipv6_address = std::array<std::uint16_t, 8>;

// in is the text between the brackets. piece is the index of the next 16-bit piece to fill, and
// compress is the piece index at which "::" appeared.
std::optional<ipv6_address> parse_ipv6(std::string_view in) {
    ipv6_address address{};
    std::size_t piece = 0;
    std::size_t compress = 0;
    bool compressed = false;
    std::size_t p = 0;
    // Past the end c() gives -1, which no byte compares equal to.
    const auto c = [&](std::size_t i) { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
    // A leading colon is only valid as part of "::".
    if (c(p) == ':') {
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        ++piece;
        compress = piece;
        compressed = true;
    }
    while (c(p) != -1) {
        if (piece == 8) return std::nullopt;
        // A colon where a piece should start is the second colon of "::", because the piece before
        // it already consumed one colon. A second "::" fails.
        if (c(p) == ':') {
            if (compressed) return std::nullopt;
            ++p;
            ++piece;
            compress = piece;
            compressed = true;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits per piece. A fifth digit is left unread and then fails at the
        // delimiter check below.
        while (length < 4 && is_hex_digit(c(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(c(p)));
            ++p;
            ++length;
        }
        // A dotted IPv4 tail: the hex digits just read are rewound and read again as decimal. It
        // needs two free pieces, so piece may be at most 6.
        if (c(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (c(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (c(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_digit(c(p))) return std::nullopt;
                while (is_digit(c(p))) {
                    const int number = c(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        // A colon after a piece must be followed by something, so a single trailing colon fails.
        if (c(p) == ':') {
            ++p;
            if (c(p) == -1) return std::nullopt;
        } else if (c(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // The pieces written after compress are moved to the end of the address. For "1::2", piece 2
    // and compress 1 give one swap, and the result is 1:0:0:0:0:0:0:2.
    if (compressed) {
        std::size_t swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const ipv6_address& address) {
    // The first longest run of two or more zero pieces is written as "::".
    int compress = -1;
    // longest starts at 1, so only runs of two or more zeros compress, and the strict > keeps the
    // first of equal runs. For 1:0:0:2:0:0:0:3, compress is 4 and the output is "[1:0:0:2::3]".
    int longest = 1;
    for (int i = 0; i < 8;) {
        if (address[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[static_cast<std::size_t>(j)] == 0) {
            ++j;
        }
        if (j - i > longest) {
            longest = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        const unsigned piece = address[static_cast<std::size_t>(i)];
        // Skips the rest of the compressed run; the first nonzero piece ends the skip.
        if (ignore0 && piece == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // At index 0 no colon has been written yet, so both are needed. Later, the previous
            // piece already wrote one, which makes "1::" for a run that reaches the end.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (piece >> shift) & 0xF;
            // Leading zero nibbles are dropped; shift == 0 still writes "0" for a zero piece.
            if (nibble != 0 || started || shift == 0) {
                out += digits[nibble];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// ---- opaque hosts and domains ----

std::optional<std::string> parse_opaque_host(std::string_view input) {
    // "%" is not a forbidden host code point, so percent sequences pass unchanged. An empty input
    // gives an empty host.
    if (has_flag(input, forbidden_host)) return std::nullopt;
    std::string out;
    out.reserve(input.size());
    append_percent_encoded(out, input, c0_control_set);
    return out;
}

void ascii_lowercase(std::string& s) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Only ASCII reaches here, so signed byte comparisons are range checks.
    const __m128i before_a = _mm_set1_epi8('A' - 1);
    const __m128i after_z = _mm_set1_epi8('Z' + 1);
    const __m128i case_bit = _mm_set1_epi8(0x20);
    // Adds 0x20 to each byte strictly between '@' and '[' in every full 16-byte block. The
    // remaining bytes, or all of them without SSE2, go through the scalar loop below.
    for (; i + 16 <= s.size(); i += 16) {
        auto* block = reinterpret_cast<__m128i*>(s.data() + i);
        const __m128i v = _mm_loadu_si128(block);
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
        _mm_storeu_si128(block, _mm_add_epi8(v, _mm_and_si128(upper, case_bit)));
    }
#endif
    for (; i < s.size(); ++i) {
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] + ('a' - 'A'));
    }
}

// An ASCII domain is only lower-cased, whatever UTS #46 would make of its labels: browsers load ASCII hosts
// such as "xn--a.example" whose Punycode is invalid, so rejecting them would only disagree with the engines.
// nullopt when a byte is non-ASCII (*non_ascii is then set) or a forbidden domain code point.
std::optional<std::string> lowercase_ascii_domain(std::string_view domain, bool* non_ascii) {
    // find_interesting returns the position of the first byte it picks out, which covers the
    // listed delimiters, "%" among them. domain.size() means no byte was picked out.
    const std::size_t first =
        find_interesting<0x21, true, '#', '%', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'>(domain,
                                                                                                       0);
    if (first != domain.size()) {
        *non_ascii = !is_ascii(domain.substr(first));
        return std::nullopt;
    }
    *non_ascii = false;
    std::string ascii(domain);
    ascii_lowercase(ascii);
    return ascii;
}

std::optional<std::string> non_ascii_domain_to_ascii(std::string_view domain) {
    // Ill-formed UTF-8 is rejected before ICU sees it.
    if (find_invalid_utf8(domain) != std::string_view::npos) return std::nullopt;
    auto ascii = icu_to_ascii(domain);
    if (!ascii || ascii->empty() || has_flag(*ascii, forbidden_domain)) return std::nullopt;
    return ascii;
}

}  // namespace

std::optional<std::string> domain_to_ascii_checked(std::string_view domain) {
    // Only the ASCII route runs for an all-ASCII domain; ICU is used only when a non-ASCII byte
    // was found.
    if (domain.empty()) return std::nullopt;
    bool non_ascii = false;
    auto ascii = lowercase_ascii_domain(domain, &non_ascii);
    if (non_ascii) return non_ascii_domain_to_ascii(domain);
    return ascii;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        // A lone "[" fails the size test, and "[" without a closing "]" fails too.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    // An opaque host may be empty; a special one may not.
    if (!special) return parse_opaque_host(input);
    if (input.empty()) return std::nullopt;

    // The usual host is ASCII without "%": lower-cased in the same pass that checks it.
    bool non_ascii = false;
    auto ascii = lowercase_ascii_domain(input, &non_ascii);
    if (!ascii) {
        const bool has_percent = input.find('%') != std::string_view::npos;
        // Neither non-ASCII nor "%": the byte found was a forbidden domain code point, so the host
        // fails.
        if (!non_ascii && !has_percent) return std::nullopt;
        // For example, "EX%41MPLE.com" decodes to "EXAMPLE.com" and comes back as "example.com".
        ascii = domain_to_ascii_checked(has_percent ? percent_decode(input) : std::string(input));
        if (!ascii) return std::nullopt;
    }
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace vesk::url::detail
