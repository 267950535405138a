/*
 * Implements the named shell operations pages call, each mapping JSON arguments to a JSON result
 * or an error. run_shell_operation first offers the name to the shared path operations, with
 * base_directory resolving folder names. Any name those do not handle is looked up in a static
 * table of lambdas. Most window operations come from window_query, which picks the target window
 * from args.label or the caller and refuses closed windows before it queries. The
 * operation_context supplies the settings, the calling window, and callbacks that list windows or
 * find one by label.
 */
#include "shell_win32/shell_operations.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "engine/wide_string.h"
#include "shell_win32/dpi.h"
#include "startup/identity.h"
#include "startup/path_operations.h"

namespace vesk::win32 {
namespace {

using json = nlohmann::json;
using operation = std::function<result<json>(const operation_context&, const json& args)>;

// A missing argument, a non-object args or a non-string value all give nothing. For example, a
// label of 3 counts as absent, so the caller is targeted.
std::optional<std::string> text_arg(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
    return args[name].get<std::string>();
}

// Without a label the caller is the target. A label with no find callback, or with no matching
// window, is an error that names the label.
result<host_window*> target_window(const operation_context& context, const json& args) {
    const std::optional<std::string> label = text_arg(args, "label");
    if (!label) return &context.caller;
    host_window* window = context.find ? context.find(*label) : nullptr;
    if (window == nullptr) return error{"no window has the label \"" + *label + "\""};
    return window;
}

json size_json(LONG width, LONG height) {
    return {{"width", width}, {"height", height}};
}
json point_json(LONG x, LONG y) {
    return {{"x", x}, {"y", y}};
}

// Reports the whole monitor rectangle, not its work area. scale_factor is the monitor's DPI over
// default_dpi, so twice default_dpi gives 2.0. A null monitor or a failed info query gives JSON
// null.
json monitor_json(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return nullptr;
    const RECT& area = info.rcMonitor;
    return {{"name", wide_to_utf8(info.szDevice)},
            {"position", point_json(area.left, area.top)},
            {"size", size_json(area.right - area.left, area.bottom - area.top)},
            {"scale_factor", static_cast<double>(dpi_of_monitor(monitor)) / default_dpi}};
}

// The list's address travels through the LPARAM, and returning TRUE keeps the enumeration going
// over every monitor.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    reinterpret_cast<json*>(list)->push_back(monitor_json(monitor));
    return TRUE;
}

// A screen coordinate from a page's number, limited to what a LONG holds.
LONG coordinate(double value) {
    // The value is clamped before the cast, because converting an out-of-range double to an
    // integer is undefined. For example, 1e12 becomes 2147483647.
    return static_cast<LONG>(std::clamp(value, -2147483648.0, 2147483647.0));
}

template <typename T>
result<json> as_json(const result<T>& value) {
    // An error passes through unchanged; a value is wrapped as JSON.
    if (!value) return value.err();
    return json(*value);
}

// A query of the target window (the caller, or args.label).
operation window_query(std::function<result<json>(host_window&)> query) {
    // The target is resolved again on every call, so a window closed since the last call is
    // reported as closed.
    return [query = std::move(query)](const operation_context& context, const json& args) -> result<json> {
        result<host_window*> target = target_window(context, args);
        if (!target) return target.err();
        if (!(*target)->is_open()) return error{"the window is closed"};
        return query(**target);
    };
}

operation style_query(LONG_PTR bits, int index = GWL_STYLE) {
    return window_query([bits, index](host_window& w) -> result<json> {
        // Every bit in the mask must be set for true. Extended styles such as WS_EX_TOPMOST are
        // read through GWL_EXSTYLE.
        return json((GetWindowLongPtrW(w.handle(), index) & bits) == bits);
    });
}

// Frees the shell's buffer on every path and gives nothing when the lookup fails.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr)
        folder = std::filesystem::path(text);
    CoTaskMemFree(text);
    return folder;
}

// Plain names map straight to a known folder; "data" and "config" share the roaming folder. The
// "app_" names add the application identifier as a subfolder of their folder. "temp" comes from
// GetTempPathW, and any other name gives nothing.
std::optional<std::filesystem::path> base_directory(std::string_view name) {
    const std::filesystem::path id(utf8_to_wide(identity::application_identifier));
    const std::map<std::string_view, const KNOWNFOLDERID*> folders{
        {"home", &FOLDERID_Profile},          {"data", &FOLDERID_RoamingAppData},
        {"config", &FOLDERID_RoamingAppData}, {"cache", &FOLDERID_LocalAppData},
        {"desktop", &FOLDERID_Desktop},       {"document", &FOLDERID_Documents},
        {"download", &FOLDERID_Downloads},    {"music", &FOLDERID_Music},
        {"picture", &FOLDERID_Pictures},      {"public", &FOLDERID_Public},
        {"template", &FOLDERID_Templates},    {"video", &FOLDERID_Videos},
    };
    const std::map<std::string_view, const KNOWNFOLDERID*> app_folders{
        {"app_data", &FOLDERID_RoamingAppData},
        {"app_local_data", &FOLDERID_LocalAppData},
        {"app_config", &FOLDERID_RoamingAppData},
        {"app_cache", &FOLDERID_LocalAppData},
    };
    if (name == "temp") {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
        // A return above MAX_PATH is the size needed, meaning the buffer was too small. The path
        // kept keeps its trailing backslash.
        if (length == 0 || length > MAX_PATH) return std::nullopt;
        return std::filesystem::path(std::wstring(buffer, length));
    }
    if (const auto found = folders.find(name); found != folders.end()) return known_folder(*found->second);
    if (const auto found = app_folders.find(name); found != app_folders.end()) {
        // When the known-folder lookup fails, control falls through to nothing.
        if (std::optional<std::filesystem::path> base = known_folder(*found->second)) return *base / id;
    }
    return std::nullopt;
}

result<json> window_labels(const operation_context& context, const json&) {
    json labels = json::array();
    // Without a windows callback the result is an empty array.
    if (context.windows) {
        for (host_window* w : context.windows())
            labels.push_back(std::string(w->label()));
    }
    return labels;
}

bool light_theme() {
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value or a failed read counts as light; only a stored 0 gives dark.
    return read != ERROR_SUCCESS || value != 0;
}

const std::map<std::string, operation, std::less<>>& operations() {
    // Built once on the first call and shared by every later call. std::less<> lets find take a
    // string_view without building a std::string.
    static const std::map<std::string, operation, std::less<>> table{
        // application
        {"application:name",
         [](const operation_context& c, const json&) -> result<json> {
             return json(c.settings.product_name);
         }},
        {"application:version",
         [](const operation_context&, const json&) -> result<json> {
             return json(std::string(identity::version));
         }},
        {"application:identifier",
         [](const operation_context& c, const json&) -> result<json> { return json(c.settings.identifier); }},
        {"application:shell_version",
         [](const operation_context&, const json&) -> result<json> {
             return json(std::string(identity::version));
         }},
        {"application:supports_multiple_windows",
         [](const operation_context&, const json&) -> result<json> { return json(true); }},
        // web views: one per window, filling its client area
        {"webview:list", window_labels},
        {"webview:position", window_query([](host_window&) -> result<json> { return point_json(0, 0); })},
        {"webview:size", window_query([](host_window& w) -> result<json> {
             result<shell::size> size = w.inner_size();
             if (!size) return size.err();
             return json{{"width", size->width}, {"height", size->height}};
         })},
        // windows
        {"window:list", window_labels},
        {"window:title", window_query([](host_window& w) -> result<json> {
             const int length = GetWindowTextLengthW(w.handle());
             // One character longer than the reported length, to leave room for the terminator
             // GetWindowTextW writes.
             std::wstring title(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
             const int copied = GetWindowTextW(w.handle(), title.data(), static_cast<int>(title.size()));
             // The string is cut to the characters actually copied, dropping the terminator. A
             // negative count is taken as zero.
             title.resize(static_cast<std::size_t>(std::max(copied, 0)));
             return json(wide_to_utf8(title));
         })},
        {"window:theme",
         window_query([](host_window&) -> result<json> { return json(light_theme() ? "light" : "dark"); })},
        {"window:scale_factor", window_query([](host_window& w) -> result<json> {
             return json(static_cast<double>(dpi_of_window(w.handle())) / default_dpi);
         })},
        {"window:inner_position", window_query([](host_window& w) -> result<json> {
             POINT origin{0, 0};
             // Maps the client area's top-left corner to screen coordinates.
             if (!ClientToScreen(w.handle(), &origin)) return error{"ClientToScreen failed"};
             return point_json(origin.x, origin.y);
         })},
        {"window:outer_position", window_query([](host_window& w) -> result<json> {
             result<shell::point> position = w.outer_position();
             if (!position) return position.err();
             return point_json(position->x, position->y);
         })},
        {"window:inner_size", window_query([](host_window& w) -> result<json> {
             result<shell::size> size = w.inner_size();
             if (!size) return size.err();
             return json{{"width", size->width}, {"height", size->height}};
         })},
        {"window:outer_size", window_query([](host_window& w) -> result<json> {
             RECT outer{};
             if (!GetWindowRect(w.handle(), &outer)) return error{"GetWindowRect failed"};
             return size_json(outer.right - outer.left, outer.bottom - outer.top);
         })},
        {"window:cursor_position", window_query([](host_window&) -> result<json> {
             POINT cursor{};
             if (!GetCursorPos(&cursor)) return error{"no pointer"};
             return point_json(cursor.x, cursor.y);
         })},
        {"window:current_monitor", window_query([](host_window& w) -> result<json> {
             // MONITOR_DEFAULTTONULL gives no monitor for a window off every display, which
             // monitor_json reports as null.
             return monitor_json(MonitorFromWindow(w.handle(), MONITOR_DEFAULTTONULL));
         })},
        {"window:primary_monitor", window_query([](host_window&) -> result<json> {
             // The primary monitor is the one holding the screen origin; the DEFAULTTOPRIMARY flag
             // still yields it if no monitor contains that point.
             return monitor_json(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
         })},
        {"window:available_monitors", window_query([](host_window&) -> result<json> {
             json list = json::array();
             // The enumeration's result is not checked, so a failure leaves the list empty or
             // partial.
             EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
             return list;
         })},
        {"window:monitor_from_point",
         [](const operation_context& c, const json& args) -> result<json> {
             // Coordinates are checked before the label is. The window is resolved only so an
             // unknown label is still an error; the monitor depends on the point alone.
             if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args["x"].is_number() ||
                 !args["y"].is_number()) {
                 return error{"the arguments \"x\" and \"y\" must be numbers"};
             }
             result<host_window*> target = target_window(c, args);
             if (!target) return target.err();
             const POINT point{coordinate(args["x"].get<double>()), coordinate(args["y"].get<double>())};
             return monitor_json(MonitorFromPoint(point, MONITOR_DEFAULTTONULL));
         }},
        {"window:is_always_on_top", style_query(WS_EX_TOPMOST, GWL_EXSTYLE)},
        {"window:is_closable", style_query(WS_SYSMENU)},
        {"window:is_decorated", window_query([](host_window& w) { return as_json(w.is_decorated()); })},
        {"window:is_enabled", window_query([](host_window& w) -> result<json> {
             return json(IsWindowEnabled(w.handle()) != FALSE);
         })},
        {"window:is_focused", window_query([](host_window& w) -> result<json> {
             return json(GetForegroundWindow() == w.handle());
         })},
        {"window:is_fullscreen", window_query([](host_window& w) { return as_json(w.is_fullscreen()); })},
        {"window:is_maximizable", style_query(WS_MAXIMIZEBOX)},
        {"window:is_maximized", window_query([](host_window& w) { return as_json(w.is_maximized()); })},
        {"window:is_minimizable", style_query(WS_MINIMIZEBOX)},
        {"window:is_minimized", window_query([](host_window& w) { return as_json(w.is_minimized()); })},
        {"window:is_resizable", style_query(WS_THICKFRAME)},
        {"window:is_visible", window_query([](host_window& w) { return as_json(w.is_visible()); })},
        {"window:toggle_maximize", window_query([](host_window& w) -> result<json> {
             // Restores a maximised window and maximises any other. The operation answers null.
             ShowWindow(w.handle(), IsZoomed(w.handle()) ? SW_RESTORE : SW_MAXIMIZE);
             return json(nullptr);
         })},
    };
    return table;
}

}  // namespace

result<nlohmann::json> run_shell_operation(const operation_context& context, std::string_view name,
                                           const nlohmann::json& args) {
    // Path operations come first, so a name they handle never reaches the table.
    if (std::optional<result<nlohmann::json>> answer = shell::run_path_operation(name, args, base_directory))
        return std::move(*answer);
    const auto found = operations().find(name);
    // A name in neither set is reported with the name itself.
    if (found == operations().end()) return error{"not supported on this platform: " + std::string(name)};
    return found->second(context, args);
}

}  // namespace vesk::win32
