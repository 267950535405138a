/*
 * Serves the page-script command bridge for each web window. attach_command_bridge stores the
 * shell on the web view and connects on_message to the reply-capable script-message channel.
 * on_message parses {cmd, args} and checks the page grant against the committed page's origin. It
 * then runs the command as a path operation if one handles it, otherwise through the static
 * operations table, and otherwise answers "not supported". Results go back to the page as JSON
 * values and failures as error messages, so every call ends with exactly one reply.
 */
#include "shell_gtk/command_bridge.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_window.h"
#include "startup/identity.h"
#include "startup/page_grant.h"
#include "startup/path_operations.h"
#include "url/url.h"

namespace vesk::shell_gtk {
namespace {

using json = nlohmann::json;
using operation = std::function<result<json>(gtk_shell&, web_window& caller, const json& args)>;

// Used for any command name that neither the path operations nor the table knows, and names that
// command in the message.
error unsupported(std::string_view name) {
    return error{"not supported on this platform: " + std::string(name)};
}

// Returns nullopt when args is not an object, lacks the key, or holds a non-string there, e.g.
// {"label": 3}.
std::optional<std::string> text_arg(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
    return args[name].get<std::string>();
}

// A missing or non-string label targets the calling window itself. Only a string label that
// matches no window is an error.
result<web_window*> target_window(gtk_shell& shell, web_window& caller, const json& args) {
    const std::optional<std::string> label = text_arg(args, "label");
    if (!label) return &caller;
    web_window* window = shell.find(*label);
    if (window == nullptr) return error{"no window has the label \"" + *label + "\""};
    return window;
}

// GDK gives monitor geometry in logical units, and the result is scaled to device pixels. For
// example, x 1920 and width 1280 at scale 2 become x 3840 and width 2560. The scale is clamped to
// at least 1.
json monitor_json(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model != nullptr ? model : ""},
            {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
            {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
            {"scale_factor", scale}};
}

GdkDisplay* display_of(web_window& window) {
    return gtk_widget_get_display(GTK_WIDGET(window.gtk_window()));
}

json size_json(const shell::size& size) {
    return {{"width", size.width}, {"height", size.height}};
}
json point_json(const shell::point& point) {
    return {{"x", point.x}, {"y", point.y}};
}

// A query of the target window (the caller, or args.label).
operation window_query(std::function<result<json>(web_window&)> query) {
    // The target is resolved before the query runs, so a bad label fails without touching any
    // window.
    return
        [query = std::move(query)](gtk_shell& shell, web_window& caller, const json& args) -> result<json> {
            result<web_window*> target = target_window(shell, caller, args);
            if (!target) return target.err();
            return query(**target);
        };
}

// Forwards the error unchanged; otherwise the value is converted through nlohmann::json's
// constructor for its type.
template <typename T>
result<json> as_json(const result<T>& value) {
    if (!value) return value.err();
    return json(*value);
}

// Maps a base directory name to a path, or nullopt for an unknown name. For example, "app_config"
// gives the user config directory joined with the application identifier. "app_data" and
// "app_local_data" give the same path. Both maps are rebuilt on every call.
std::optional<std::filesystem::path> base_directory(std::string_view name) {
    const std::string id(identity::application_identifier);
    const std::map<std::string_view, std::function<std::filesystem::path()>> bases{
        {"home", [] { return std::filesystem::path(g_get_home_dir()); }},
        {"temp", [] { return std::filesystem::path(g_get_tmp_dir()); }},
        {"data", [] { return std::filesystem::path(g_get_user_data_dir()); }},
        {"config", [] { return std::filesystem::path(g_get_user_config_dir()); }},
        {"cache", [] { return std::filesystem::path(g_get_user_cache_dir()); }},
        {"app_data", [id] { return std::filesystem::path(g_get_user_data_dir()) / id; }},
        {"app_local_data", [id] { return std::filesystem::path(g_get_user_data_dir()) / id; }},
        {"app_config", [id] { return std::filesystem::path(g_get_user_config_dir()) / id; }},
        {"app_cache", [id] { return std::filesystem::path(g_get_user_cache_dir()) / id; }},
    };
    // Only the matched entry's function runs, so GLib is queried just for the requested base.
    if (const auto found = bases.find(name); found != bases.end()) return found->second();
    const std::map<std::string_view, GUserDirectory> special{
        {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD},  {"music", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    if (const auto found = special.find(name); found != special.end()) {
        // GLib returns null for a special folder the user has not configured, and that case falls
        // through to nullopt.
        if (const char* folder = g_get_user_special_dir(found->second)) return std::filesystem::path(folder);
    }
    return std::nullopt;
}

// The function-local static is built once, on the first call. Its transparent comparator lets find
// take the name without building a separate key. Window commands take their target through
// window_query, so each of them accepts an optional "label".
const std::map<std::string, operation, std::less<>>& operations() {
    static const std::map<std::string, operation, std::less<>> table{
        // application
        {"application:name",
         [](gtk_shell& s, web_window&, const json&) -> result<json> {
             return json(s.settings().product_name);
         }},
        {"application:version",
         [](gtk_shell&, web_window&, const json&) -> result<json> {
             return json(std::string(identity::version));
         }},
        {"application:identifier",
         [](gtk_shell& s, web_window&, const json&) -> result<json> {
             return json(s.settings().identifier);
         }},
        {"application:shell_version",
         [](gtk_shell&, web_window&, const json&) -> result<json> {
             // Reports the WebKit library's runtime version as "major.minor.micro".
             return json(std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." +
                         std::to_string(webkit_get_micro_version()));
         }},
        {"application:supports_multiple_windows",
         [](gtk_shell&, web_window&, const json&) -> result<json> { return json(true); }},
        // web views: one per window, filling it
        {"webview:list",
         [](gtk_shell& s, web_window&, const json&) -> result<json> {
             // Each window holds exactly one web view, so this list matches window:list.
             json labels = json::array();
             for (web_window* w : s.windows())
                 labels.push_back(std::string(w->label()));
             return labels;
         }},
        {"webview:position", window_query([](web_window&) -> result<json> {
             // The view fills its window, so its position within the window is always the origin.
             return point_json({0, 0});
         })},
        {"webview:size", window_query([](web_window& w) -> result<json> {
             result<shell::size> size = w.inner_size();
             if (!size) return size.err();
             return size_json(*size);
         })},
        // windows
        {"window:list",
         [](gtk_shell& s, web_window&, const json&) -> result<json> {
             json labels = json::array();
             for (web_window* w : s.windows())
                 labels.push_back(std::string(w->label()));
             return labels;
         }},
        {"window:title", window_query([](web_window& w) -> result<json> {
             // A window without a title answers "" instead of null.
             const char* title = gtk_window_get_title(w.gtk_window());
             return json(title != nullptr ? title : "");
         })},
        {"window:theme", window_query([](web_window&) -> result<json> {
             gboolean dark = FALSE;
             // Reads the global GTK setting, so every window gives the same answer; the target is
             // resolved only to validate the label.
             g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
             return json(dark ? "dark" : "light");
         })},
        {"window:scale_factor", window_query([](web_window& w) -> result<json> { return json(w.scale()); })},
        {"window:inner_position", window_query([](web_window& w) -> result<json> {
             // A window with no GdkWindow yet (not realized) has no screen origin. The origin
             // comes in logical units and is multiplied by the window's scale.
             GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
             if (native == nullptr) return error{"the window is not shown"};
             gint x = 0;
             gint y = 0;
             gdk_window_get_origin(native, &x, &y);
             return point_json({x * w.scale(), y * w.scale()});
         })},
        {"window:outer_position", window_query([](web_window& w) -> result<json> {
             result<shell::point> position = w.outer_position();
             if (!position) return position.err();
             return point_json(*position);
         })},
        {"window:inner_size", window_query([](web_window& w) -> result<json> {
             result<shell::size> size = w.inner_size();
             if (!size) return size.err();
             return size_json(*size);
         })},
        {"window:outer_size", window_query([](web_window& w) -> result<json> {
             // The frame extents include the window-manager decorations, which is what separates
             // this from inner_size.
             GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
             if (native == nullptr) return error{"the window is not shown"};
             GdkRectangle frame;
             gdk_window_get_frame_extents(native, &frame);
             return size_json({static_cast<std::uint32_t>(frame.width * w.scale()),
                               static_cast<std::uint32_t>(frame.height * w.scale())});
         })},
        {"window:cursor_position", window_query([](web_window& w) -> result<json> {
             // Uses the default seat's pointer and fails when the display has no seat or pointer.
             // The position is in screen coordinates, scaled like the window origins.
             GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
             GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
             if (pointer == nullptr) return error{"no pointer"};
             gint x = 0;
             gint y = 0;
             gdk_device_get_position(pointer, nullptr, &x, &y);
             return point_json({x * w.scale(), y * w.scale()});
         })},
        {"window:current_monitor", window_query([](web_window& w) -> result<json> {
             GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
             // Answers null, not an error, when the window is not realized or GDK finds no monitor
             // for it.
             GdkMonitor* monitor =
                 native != nullptr ? gdk_display_get_monitor_at_window(display_of(w), native) : nullptr;
             return monitor != nullptr ? monitor_json(monitor) : json(nullptr);
         })},
        {"window:primary_monitor", window_query([](web_window& w) -> result<json> {
             // GDK may report no primary monitor, and then the answer is null.
             GdkMonitor* monitor = gdk_display_get_primary_monitor(display_of(w));
             return monitor != nullptr ? monitor_json(monitor) : json(nullptr);
         })},
        {"window:available_monitors", window_query([](web_window& w) -> result<json> {
             json list = json::array();
             GdkDisplay* display = display_of(w);
             // The monitors come in GDK's index order, each in the same scaled form as
             // monitor_json.
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                 list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
             }
             return list;
         })},
        {"window:monitor_from_point",
         [](gtk_shell& s, web_window& caller, const json& args) -> result<json> {
             // The coordinates are checked before the target label, so malformed coordinates fail
             // even when the label is also bad.
             if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args["x"].is_number() ||
                 !args["y"].is_number()) {
                 return error{"the arguments \"x\" and \"y\" must be numbers"};
             }
             result<web_window*> target = target_window(s, caller, args);
             if (!target) return target.err();
             GdkDisplay* display = display_of(**target);
             const int x = args["x"].get<int>();
             const int y = args["y"].get<int>();
             // Compares against each monitor's rectangle in device pixels and returns the first
             // match. The edges are half-open: a monitor at x 0, width 1920, scale 1 does not hold
             // x 1920. If no monitor holds the point, the answer is null.
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                 GdkMonitor* monitor = gdk_display_get_monitor(display, i);
                 GdkRectangle area;
                 gdk_monitor_get_geometry(monitor, &area);
                 const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
                 if (x >= area.x * scale && x < (area.x + area.width) * scale && y >= area.y * scale &&
                     y < (area.y + area.height) * scale) {
                     return monitor_json(monitor);
                 }
             }
             return json(nullptr);
         }},
        {"window:is_always_on_top", window_query([](web_window& w) -> result<json> {
             GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
             // An unrealized window reports false; otherwise the answer is the ABOVE flag of its
             // current GDK state.
             return json(native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ABOVE) != 0);
         })},
        {"window:is_closable", window_query([](web_window& w) -> result<json> {
             return json(gtk_window_get_deletable(w.gtk_window()) != FALSE);
         })},
        {"window:is_decorated",
         window_query([](web_window& w) -> result<json> { return as_json(w.is_decorated()); })},
        {"window:is_enabled", window_query([](web_window& w) -> result<json> {
             return json(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk_window())) != FALSE);
         })},
        {"window:is_focused", window_query([](web_window& w) -> result<json> {
             return json(gtk_window_is_active(w.gtk_window()) != FALSE);
         })},
        {"window:is_fullscreen",
         window_query([](web_window& w) -> result<json> { return as_json(w.is_fullscreen()); })},
        {"window:is_maximizable", window_query([](web_window& w) -> result<json> {
             // Maximizability is read from resizability, so the two always agree.
             return json(gtk_window_get_resizable(w.gtk_window()) != FALSE);
         })},
        {"window:is_maximized",
         window_query([](web_window& w) -> result<json> { return as_json(w.is_maximized()); })},
        {"window:is_minimizable", window_query([](web_window&) -> result<json> { return json(true); })},
        {"window:is_minimized",
         window_query([](web_window& w) -> result<json> { return as_json(w.is_minimized()); })},
        {"window:is_resizable", window_query([](web_window& w) -> result<json> {
             return json(gtk_window_get_resizable(w.gtk_window()) != FALSE);
         })},
        {"window:is_visible",
         window_query([](web_window& w) -> result<json> { return as_json(w.is_visible()); })},
        {"window:toggle_maximize", window_query([](web_window& w) -> result<json> {
             // The action is chosen from the current state, and the answer is null either way.
             if (gtk_window_is_maximized(w.gtk_window())) {
                 gtk_window_unmaximize(w.gtk_window());
             } else {
                 gtk_window_maximize(w.gtk_window());
             }
             return json(nullptr);
         })},
    };
    return table;
}

// Always returns TRUE after sending exactly one reply, either a value or an error message, because
// the handler takes charge of the reply itself.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* window = static_cast<web_window*>(data);
    // attach_command_bridge must have stored the shell on this view first; the pointer is read
    // without a check.
    gtk_shell& shell = *static_cast<gtk_shell*>(g_object_get_data(G_OBJECT(window->view()), "vesk-shell"));

    json message = json::object();
    // A value that is not an object leaves {}, which the check below rejects.
    if (value != nullptr && jsc_value_is_object(value)) {
        char* text = jsc_value_to_json(value, 0);
        // Parsing with exceptions disabled turns bad JSON into a discarded value, which is not an
        // object and is rejected in the same way.
        if (text != nullptr) message = json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "a call needs {cmd: \"<group>:<operation>\", args}");
        return TRUE;
    }
    const std::string name = message["cmd"].get<std::string>();
    // Absent args become {}, so the table operations see an object with no keys.
    const json args = message.contains("args") ? message["args"] : json::object();

    // The document the page shows now decides, never a load still on its way.
    const std::string origin = page_origin(window->committed_address());
    // The grant is checked before any operation is looked up, so a refused call has no effect at
    // all.
    if (!page_call_allowed(window->label(), origin, shell.local_page_origin(), name)) {
        const std::string refusal = "not allowed: " + name + " from " + origin + " in the window \"" +
                                    std::string(window->label()) + "\"";
        webkit_script_message_reply_return_error_message(reply, refusal.c_str());
        return TRUE;
    }
    // Path operations take precedence: the table entry, even when one exists, is used only if
    // run_path_operation returns nullopt.
    std::optional<result<json>> path_answer = shell::run_path_operation(name, args, base_directory);
    const auto found = operations().find(name);
    result<json> answer = path_answer                   ? std::move(*path_answer)
                          : found != operations().end() ? found->second(shell, *window, args)
                                                        : result<json>(unsupported(name));
    if (!answer) {
        webkit_script_message_reply_return_error_message(reply, answer.err().message.c_str());
        return TRUE;
    }
    // The answer is serialized and rebuilt as a JSC value in the context of the message's own
    // value. This function's reference is dropped after the reply is handed over.
    const std::string encoded = answer->dump();
    JSCValue* reply_value = jsc_value_new_from_json(jsc_value_get_context(value), encoded.c_str());
    webkit_script_message_reply_return_value(reply, reply_value);
    g_object_unref(reply_value);
    return TRUE;
}

}  // namespace

std::string page_origin(std::string_view page_address) {
    const std::optional<url::url_record> parsed = url::parse(page_address);
    if (!parsed || !parsed->host || parsed->host->empty()) return "null";
    // Appended piece by piece: GCC 12's -Wrestrict misfires on chained operator+ at -O3.
    std::string origin = parsed->scheme;
    origin += "://";
    origin += *parsed->host;
    if (parsed->port) {
        origin += ':';
        origin += std::to_string(*parsed->port);
    }
    return origin;
}

// The shell pointer is set before the handler is connected, because on_message reads it on the
// first message.
void attach_command_bridge(gtk_shell& shell, web_window& window) {
    g_object_set_data(G_OBJECT(window.view()), "vesk-shell", &shell);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view());
    const std::string channel(bridge_channel);
    // A null world name registers the channel in the default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel;
    // The signal detail limits the handler to this channel. The window is the handler's data,
    // which is how detach_command_bridge finds it.
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &window);
}

void detach_command_bridge(web_window& window) {
    // Disconnects only the handlers that have this window as their data on the view's content
    // manager.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window.view()), &window);
}

}  // namespace vesk::shell_gtk
