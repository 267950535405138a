/*
 * Holds the built-in grant as constant tables and decides whether one page call may go through.
 * Operation names sit in one array per group, the groups sit in a fixed array, and the grant pairs
 * them with the window label "main". builtin_page_grant returns that same object for the whole
 * run. page_call_allowed checks the label, then the origin, then searches every group for an
 * operation with exactly the given name.
 */
#include "startup/page_grant.h"

#include <array>

namespace vesk {
namespace {

// Each array's declared size must equal its entry count: a shorter list leaves empty names in the
// remaining slots, and page_call_allowed would match those against an empty operation name.
constexpr std::array<std::string_view, 8> application_operations{
    "application:name",          "application:version",      "application:identifier",
    "application:shell_version", "application:package_type", "application:supports_multiple_windows",
    "application:listen",        "application:unlisten",
};

constexpr std::array<std::string_view, 4> event_operations{
    "events:emit",
    "events:emit_to",
    "events:listen",
    "events:unlisten",
};

constexpr std::array<std::string_view, 5> image_operations{
    "images:from_bytes", "images:from_path", "images:from_rgba", "images:rgba", "images:size",
};

constexpr std::array<std::string_view, 22> menu_operations{
    "menus:create",
    "menus:create_default",
    "menus:get",
    "menus:append",
    "menus:prepend",
    "menus:insert",
    "menus:remove",
    "menus:remove_at",
    "menus:items",
    "menus:text",
    "menus:set_text",
    "menus:is_enabled",
    "menus:set_enabled",
    "menus:is_checked",
    "menus:set_checked",
    "menus:set_accelerator",
    "menus:set_icon",
    "menus:popup",
    "menus:set_as_app_menu",
    "menus:set_as_window_menu",
    "menus:set_as_macos_window_menu",
    "menus:set_as_macos_help_menu",
};

constexpr std::array<std::string_view, 8> path_operations{
    "paths:base_name", "paths:directory_name", "paths:extension", "paths:is_absolute",
    "paths:join",      "paths:normalize",      "paths:resolve",   "paths:resolve_base_directory",
};

constexpr std::array<std::string_view, 1> resource_operations{
    "resources:close",
};

constexpr std::array<std::string_view, 12> tray_operations{
    "tray:create",
    "tray:get",
    "tray:remove",
    "tray:set_icon",
    "tray:set_icon_as_template",
    "tray:set_template_icon",
    "tray:set_menu",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "tray:set_menu_on_left_click",
    "tray:set_temporary_directory",
};

constexpr std::array<std::string_view, 4> webview_operations{
    "webview:list",
    "webview:position",
    "webview:size",
    "webview:toggle_developer_tools",
};

constexpr std::array<std::string_view, 28> window_operations{
    "window:list",
    "window:title",
    "window:theme",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:cursor_position",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:is_always_on_top",
    "window:is_closable",
    "window:is_decorated",
    "window:is_enabled",
    "window:is_focused",
    "window:is_fullscreen",
    "window:is_maximizable",
    "window:is_maximized",
    "window:is_minimizable",
    "window:is_minimized",
    "window:is_resizable",
    "window:is_visible",
    "window:activity_name",
    "window:scene_identifier",
    "window:toggle_maximize",
};

// A group's name is only a label: page_call_allowed never compares it with the operation's prefix,
// so an operation placed under the wrong group is still granted.
constexpr std::array<page_grant_group, 9> groups{{
    {"application", application_operations},
    {"events", event_operations},
    {"images", image_operations},
    {"menus", menu_operations},
    {"paths", path_operations},
    {"resources", resource_operations},
    {"tray", tray_operations},
    {"webview", webview_operations},
    {"window", window_operations},
}};

constexpr page_grant grant{"main", groups};

}  // namespace

const page_grant& builtin_page_grant() {
    return grant;
}

bool page_call_allowed(std::string_view window_label, std::string_view page_origin,
                       std::string_view local_page_origin, std::string_view operation) {
    // Exact, case-sensitive comparison, so a window labelled "Main" or "main2" is refused.
    if (window_label != grant.window_label) return false;
    // An empty local origin refuses everything, so a page reporting an empty origin cannot match a
    // shell that has no local origin.
    if (local_page_origin.empty() || page_origin != local_page_origin) return false;
    // A linear search over all 92 names; the first exact match grants, and a name found in no
    // group is refused.
    for (const page_grant_group& group : grant.groups) {
        for (const std::string_view granted : group.operations) {
            if (granted == operation) return true;
        }
    }
    return false;
}

}  // namespace vesk
