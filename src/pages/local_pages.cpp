/*
 * Maps a request path to one of the embedded page entries and serves it: resolve_page normalises
 * the path and tries candidate keys through find_entry's linear scan, and serve decompresses the
 * chosen entry and sniffs its type.
 */
#include "pages/local_pages.h"

#include "pages/brotli_stream.h"
#include "pages/content_type.h"
#include "pages/percent_decode.h"

namespace vesk::pages {
namespace {

// The entry whose key is "/" + name + suffix, compared without building that text.
const page_entry* find_entry(std::string_view name, std::string_view suffix) {
    for (const page_entry& entry : page_entries()) {
        const std::string_view key = entry.key;
        if (key.size() == 1 + name.size() + suffix.size() && key.front() == '/' &&
            key.substr(1, name.size()) == name && key.substr(1 + name.size()) == suffix) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

const page_entry* resolve_page(std::string_view path) {
    // Two memchr scans: find_first_of tests each byte against the set, many times slower on a long path.
    path = path.substr(0, path.find('?'));
    path = path.substr(0, path.find('#'));
    if (path.ends_with('/')) path.remove_suffix(1);
    // Decoding comes after the query and fragment are cut, so an escaped "%3F" stays part of the
    // name instead of starting a query.
    std::string decoded = percent_decode(path);
    std::string_view name = decoded;
    if (name.empty()) {
        name = "index.html";
    } else if (name.front() == '/') {
        name.remove_prefix(1);
    }
    // Example: "/docs/?x=1" becomes "docs", and the keys tried are "/docs", "/docs.html" and
    // "/docs/index.html", then "/index.html" below.
    for (std::string_view suffix : {"", ".html", "/index.html"}) {
        if (const page_entry* entry = find_entry(name, suffix)) return entry;
    }
    return find_entry("index.html", "");
}

served_page serve(std::string_view path) {
    constexpr std::string_view text_type = "text/plain; charset=utf-8";
    const page_entry* entry = resolve_page(path);
    if (!entry) return {500, "no page to serve", text_type};
    result<std::string> body = decompress_exactly(entry->stored, entry->served_size);
    if (!body) return {500, body.err().message, text_type};
    const std::string_view type = sniff_content_type(*body, entry->key);
    // type refers to one of the header's constants, so it stays valid after body is moved.
    return {200, std::move(*body), type};
}

}  // namespace vesk::pages
