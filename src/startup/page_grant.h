// The one grant of the shell's command bridge: which operations pages may call, from which window and origin.
// It is narrow on purpose: only the program's own pages in the main window, and only the shell's harmless
// default operations (queries, events, menus, tray, paths). Nothing in it moves, closes or navigates a
// window, opens an address outside the program or touches the window-state file.
#pragma once

#include <span>
#include <string_view>

namespace vesk {

struct page_grant_group {
    std::string_view name;
    std::span<const std::string_view> operations;  // each named "<group>:<operation>"
};

struct page_grant {
    std::string_view window_label;  // matched exactly, no wildcard
    // Origin: the local page origin only; no remote address pattern. No scopes, no denied list: what is not
    // granted is refused.
    std::span<const page_grant_group> groups;
};

const page_grant& builtin_page_grant();

// The decision the shell's permission system takes for one call from a page: the window's label, the calling
// page's serialised origin, the shell's local page origin, and the operation's name. Origins are compared as
// whole serialised texts, so a look-alike host or an origin with a port is not the local page origin.
bool page_call_allowed(std::string_view window_label, std::string_view page_origin,
                       std::string_view local_page_origin, std::string_view operation);

}  // namespace vesk
