#include "url/utf8.h"

#include <cstdint>

namespace vesk::url::detail {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many continuation bytes a lead byte announces, and the range the first of them must fall in (this is
// what rules out overlong forms, surrogates and values above U+10FFFF). needed == 0 marks a byte that
// cannot start a sequence.
struct lead_info {
    int needed;
    unsigned char lower;
    unsigned char upper;
};

constexpr lead_info classify_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    return {0, 0, 0};
}

// Length of the well-formed sequence at i, or 0 when the bytes at i are ill-formed; *subpart receives the
// length of the maximal ill-formed subpart in that case (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t* subpart) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    const lead_info lead = classify_lead(b);
    *subpart = 1;
    if (lead.needed == 0) return 0;
    for (int k = 1; k <= lead.needed; ++k) {
        if (i + k >= s.size()) return 0;
        const auto c = static_cast<unsigned char>(s[i + k]);
        const unsigned char lower = k == 1 ? lead.lower : 0x80;
        const unsigned char upper = k == 1 ? lead.upper : 0xBF;
        if (c < lower || c > upper) return 0;
        *subpart = static_cast<std::size_t>(k) + 1;
    }
    return static_cast<std::size_t>(lead.needed) + 1;
}

}  // namespace

bool is_ascii(std::string_view bytes) {
    for (const char ch : bytes) {
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
}

std::size_t find_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t len = sequence_length(bytes, i, &subpart);
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        const std::size_t len = sequence_length(bytes, i, &subpart);
        if (len == 0) {
            out += replacement;
            i += subpart;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace vesk::url::detail
