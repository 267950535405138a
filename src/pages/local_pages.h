// Serving the program's own pages: every path below the local page origin gets an answer, the page itself
// unless the path names the logo.
#pragma once

#include <string>
#include <string_view>

#include "pages/page_table.h"

namespace vesk::pages {

struct served_page {
    int status;  // 200; 500 only if an embedded stream were damaged, which the build's tests rule out
    std::string body;
    std::string_view content_type;
};

// path: the request's path, as the engine sends it (percent-escapes still in). A query or fragment, should a
// caller leave one on, takes no part. Safe to call from several threads at once.
served_page serve(std::string_view path);

// The entry that answers path: the first of name, name + ".html", name + "/index.html" and "index.html"
// present in the table, after one trailing "/" is dropped and percent-escapes are decoded ("" means
// "index.html"). nullptr only for a table without "/index.html".
const page_entry* resolve_page(std::string_view path);

}  // namespace vesk::pages
