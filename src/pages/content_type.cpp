/*
 * Picks a media type for a served file: the PNG signature is checked first, then opens_as_html
 * looks past an optional UTF-8 byte-order mark and leading blanks for a known opening tag, and
 * only then does the name's extension decide.
 */
#include "pages/content_type.h"

#include <array>
#include <cstddef>

namespace vesk::pages {
namespace {

constexpr std::string_view png_signature{"\x89PNG\r\n\x1A\n", 8};

// Tags that open an HTML document; each must be followed by a blank or ">" to count.
constexpr std::array<std::string_view, 4> html_openings = {"<!doctype html", "<html", "<head", "<!--"};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so every prefix passed in must already be lowercase.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

bool opens_as_html(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && is_blank(bytes.front()))
        bytes.remove_prefix(1);
    for (std::string_view opening : html_openings) {
        if (!starts_with_folded(bytes, opening)) continue;
        if (opening == "<!--") return true;
        // A tag at the very end of the bytes does not count, and "<header>" matches "<head" but
        // fails here because 'e' follows.
        if (bytes.size() > opening.size() &&
            (is_blank(bytes[opening.size()]) || bytes[opening.size()] == '>')) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view sniff_content_type(std::string_view bytes, std::string_view name) {
    if (bytes.starts_with(png_signature)) return png_type;
    if (opens_as_html(bytes)) return html_type;
    // Extensions are compared case-sensitively, so "page.HTML" holding non-HTML bytes gets
    // unknown_type.
    if (name.ends_with(".html") || name.ends_with(".htm")) return html_type;
    if (name.ends_with(".png")) return png_type;
    return unknown_type;
}

}  // namespace vesk::pages
