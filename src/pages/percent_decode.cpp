/*
 * Decodes percent escapes by scanning from one '%' to the next, copying the plain text between
 * escapes in slices. hex_value maps a hexadecimal digit of either case to 0–15, and anything else
 * to -1.
 */
#include "pages/percent_decode.h"

namespace vesk::pages {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        // An escape needs two characters after the '%'. A '%' among the last two characters ends
        // the scan, and the rest of the text is copied unchanged.
        if (at + 2 >= text.size()) break;
        const int high = hex_value(text[at + 1]);
        const int low = hex_value(text[at + 2]);
        if (high < 0 || low < 0) continue;
        out.append(text.substr(from, at - from));
        out.push_back(static_cast<char>(high * 16 + low));
        from = at + 3;
        // Searching resumes after the escape, so a decoded byte is never decoded again: "%2541"
        // gives "%41", not "A".
        at += 2;
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace vesk::pages
