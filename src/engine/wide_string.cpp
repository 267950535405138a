/*
 * Converts text between UTF-8 and the platform's wide strings, whose width sizeof(wchar_t) fixes
 * at compile time. utf8_to_wide has the URL helpers repair ill-formed input, decodes each sequence
 * by its lead byte and hands the code point to append_wide, which splits it into a surrogate pair
 * when wchar_t is 16 bits. wide_to_utf8 joins pairs back, replaces non-scalar values with U+FFFD
 * and encodes through append_utf8.
 */
#include "engine/wide_string.h"

#include <cstdint>

#include "url/utf8.h"

namespace vesk {
namespace {

constexpr char32_t replacement = 0xFFFD;

void append_wide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        // Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and then 0xDC00
        // + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(c));
}

// Expects a value no greater than 0x10FFFF and not a surrogate, which wide_to_utf8 ensures.
// Example: U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

std::wstring utf8_to_wide(std::string_view utf8) {
    // The URL facility already replaces ill-formed input the way browsers do; what remains is well-formed.
    std::string repaired;
    if (url::detail::find_invalid_utf8(utf8) != std::string_view::npos) {
        repaired = url::detail::replace_invalid_utf8(utf8);
        // repaired is declared outside the if so the view keeps pointing at live storage.
        utf8 = repaired;
    }
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Lengths read from lead bytes stay inside the string only because the input is
        // well-formed by now. Example: 0xC3 0xA9 gives length 2, c = 0x03, then (0x03 << 6) | 0x29
        // = 0xE9.
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        append_wide(out, c);
        i += length;
    }
    return out;
}

std::string wide_to_utf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        auto c = static_cast<char32_t>(wide[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
                const auto low = static_cast<char32_t>(wide[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // With 16-bit wchar_t this catches unpaired high or low surrogates; with 32-bit wchar_t it
        // also catches values past U+10FFFF.
        if (is_surrogate(c) || c > 0x10FFFF) c = replacement;
        append_utf8(out, c);
    }
    return out;
}

}  // namespace vesk
