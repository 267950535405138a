// Which document requests belong to the top-level page. The web process sees every request just before it
// is sent, but not which frame sends it; it does see the address the top-level page is loading: the engine
// updates the page's address when the top-level frame starts a load (before its first request) and when a
// redirect hop of that load has been sent. So:
//
// - a first request whose address is the page's address is the top-level page's document;
// - a redirect hop whose previous address is the page's address continues the top-level page's load;
// - a request whose fetch metadata names the destination "document" is a top-level document too (the engine
//   adds that header only for addresses it considers trustworthy, so it is a second witness, never the only
//   one).
//
// Before the page has an address at all, every request is judged. A frame or a resource whose address happens
// to equal the page's is judged as well: the same address as one already judged, so nothing is lost by it.
// Nothing a frame loads under an address of its own is ever judged.
#pragma once

#include <optional>
#include <string_view>

namespace vesk::shell_gtk {

struct document_request {
    std::string_view address;
    std::optional<std::string_view> redirected_from;    // the previous hop's address, for a redirect
    std::string_view page_address;                      // the address the top-level page is loading or shows
    std::optional<std::string_view> fetch_destination;  // the Sec-Fetch-Dest header, when the request has one
};

bool is_top_level_request(const document_request& request);

}  // namespace vesk::shell_gtk
