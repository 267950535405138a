#include "shell_gtk/web_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "shell_gtk/command_bridge.h"
#include "shell_gtk/engine_keys.h"
#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/load_error_status.h"
#include "shell_gtk/popup_request.h"
#include "shell_gtk/web_process_protocol.h"
#include "startup/local_page_origin.h"

namespace vesk::shell_gtk {
namespace {

constexpr const char* window_key = "vesk-window";

// Schemes whose loads are ordinary web content; a frame may well load them. Any other scheme (mailto:, tel:,
// file:, an application's own) never shows a page, so its navigation is judged as soon as it is decided.
bool is_web_scheme(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
           scheme == "blob" || scheme == local_page_scheme;
}

std::string css_colour(const shell::rgba& colour) {
    return "* { background-color: rgba(" + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
           std::to_string(colour.b) + "," + std::to_string(colour.a / 255.0) + "); }";
}

COREWEBVIEW2_PERMISSION_KIND permission_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // A request for camera and microphone together is a microphone request too: granting it as a camera
        // request would hand out the microphone with it.
        if (webkit_user_media_permission_is_for_audio_device(media))
            return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
        if (webkit_user_media_permission_is_for_video_device(media))
            return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
        return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
    return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

// The HTTP status of the answer the shown page came with; 0 when there is none.
int main_resource_status(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    return response != nullptr ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

status closed_window() {
    return error{"the window is closed"};
}

// The outer frame's corner on X11: the window manager's frame is the window's ancestor that is a child of the
// root window (the window itself when nothing manages it). The frame moves in one step; the frame extents a
// window manager publishes change in a step of their own, so a corner worked out from them is a pixel off
// for a moment while a window is maximised or restored, and such a moment must not become the saved place.
std::optional<shell::point> x11_frame_corner(GdkWindow* native) {
    GdkDisplay* display = gdk_window_get_display(native);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Window current = GDK_WINDOW_XID(native);
    std::optional<shell::point> corner;
    gdk_x11_display_error_trap_push(display);  // the window manager may destroy its frame meanwhile
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, current, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent != root && parent != 0) {
            current = parent;
            continue;
        }
        Window ignored = 0;
        int left = 0;
        int top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry(x, current, &ignored, &left, &top, &width, &height, &border, &depth) != 0)
            corner = shell::point{left, top};
        break;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return corner;
}

// A Wayland window can neither place itself nor learn where it is.
bool on_wayland(GtkWindow* window) {
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

}  // namespace

web_window* window_of(WebKitWebView* view) {
    return view == nullptr ? nullptr
                           : static_cast<web_window*>(g_object_get_data(G_OBJECT(view), window_key));
}

web_window::web_window(gtk_shell& shell, WebKitWebContext* context, shell::window_settings settings)
    : shell_(shell), settings_(std::move(settings)) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, settings_.title.c_str());

    WebKitSettings* web_settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    // Reading the clipboard goes through a permission request; automatic pop-ups need a user gesture.
    webkit_settings_set_javascript_can_access_clipboard(web_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                         web_settings, "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(web_settings);
    g_object_set_data(G_OBJECT(view_), window_key, this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    const GdkRGBA background{settings_.background.r / 255.0, settings_.background.g / 255.0,
                             settings_.background.b / 255.0, settings_.background.a / 255.0};
    webkit_web_view_set_background_color(view_, &background);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, css_colour(settings_.background).c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    shell::logical_size inner = settings_.inner_size.value_or(shell::logical_size{800, 600});
    if (settings_.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<gint>(settings_.min_inner_size->width);
        hints.min_height = static_cast<gint>(settings_.min_inner_size->height);
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
        inner.width = std::max(inner.width, settings_.min_inner_size->width);
        inner.height = std::max(inner.height, settings_.min_inner_size->height);
    }
    gtk_window_set_default_size(window_, static_cast<gint>(inner.width), static_cast<gint>(inner.height));
    if (settings_.centered) {
        // Centred in the primary monitor's work area. The window manager adds its frame only once the window
        // is mapped, so the client area is what is centred.
        if (GdkMonitor* monitor = primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)))) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            gtk_window_move(window_, area.x + (area.width - static_cast<gint>(inner.width)) / 2,
                            area.y + (area.height - static_cast<gint>(inner.height)) / 2);
        }
    }

    // Asked before the window is shown, so the window manager places it maximised from the start; a restore
    // before open() may still change that.
    wants_maximized_ = settings_.maximized;
    if (wants_maximized_) gtk_window_maximize(window_);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
    // After GTK's own handlers, so the window's state answers for the event.
    g_signal_connect_after(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_window_state), this);

    engine_ = std::make_unique<engine_binding>(*this);
    memory_watch_ = std::make_unique<background_memory_watch>(window_, *engine_);
    attach_command_bridge(shell_, *this);
}

web_window::~web_window() {
    disarm_watchdog();
    if (paint_wait_ != nullptr) {
        g_cancellable_cancel(paint_wait_);
        g_object_unref(paint_wait_);
    }
    if (paint_deadline_ != 0) g_source_remove(paint_deadline_);
    if (settle_deadline_ != 0) g_source_remove(settle_deadline_);
    if (geometry_report_ != 0) g_source_remove(geometry_report_);
    if (view_ != nullptr) {
        detach_command_bridge(*this);
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_set_data(G_OBJECT(view_), window_key, nullptr);
    }
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    memory_watch_.reset();
    engine_.reset();
}

void web_window::open() {
    opened_ = true;
    gtk_widget_show(GTK_WIDGET(window_));  // unless a restore has shown it already
    if (settings_.page.local) {
        // Appended piece by piece: GCC 12's -Wrestrict misfires on inserting into a string at -O3.
        std::string address(linux_local_page_origin);
        const std::string& target = settings_.page.target;
        if (target.empty() || target.front() != '/') address += '/';
        address += target;
        navigate(address);
    } else {
        engine_ready_ = true;
        remote_initial_pending_ = true;
    }
}

// ---- engine steps and loads ------------------------------------------------------------------------------

void web_window::navigate(const std::string& address) {
    ++shell_loads_;
    webkit_web_view_load_uri(view_, address.c_str());
}

void web_window::run_engine_step(shell::engine_step step) {
    if (!engine_ready_) {
        pending_steps_.push_back(std::move(step));
        return;
    }
    if (step) step(engine_->controller(), engine_->environment());
    if (remote_initial_pending_) {
        remote_initial_pending_ = false;
        navigate(settings_.page.target);
    }
}

// The engine is ready for the program's steps once the local initial page has loaded, so the loading page is
// on screen before a step navigates away from it.
void web_window::engine_ready() {
    if (engine_ready_) return;
    engine_ready_ = true;
    if (paint_deadline_ != 0) g_source_remove(paint_deadline_);
    paint_deadline_ = 0;
    while (!pending_steps_.empty()) {
        shell::engine_step step = std::move(pending_steps_.front());
        pending_steps_.pop_front();
        if (step) step(engine_->controller(), engine_->environment());
    }
}

// A load that has finished has not necessarily painted: its images are loaded but may not be decoded yet,
// and a navigation started right away would freeze the window on a page without them (the spinner without
// the logo). The page's images decoded and then two animation frames prove a whole paint. A page that cannot
// paint (its window hidden or minimised) does not wait, and a deadline ends the wait for one that never does.
void web_window::await_first_paint() {
    if (engine_ready_ || paint_wait_ != nullptr) return;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_)) || native == nullptr ||
        (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        engine_ready();
        return;
    }
    paint_wait_ = g_cancellable_new();
    webkit_web_view_call_async_javascript_function(
        view_,
        "await Promise.all(Array.from(document.images, image => image.decode().catch(() => {})));"
        "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));",
        -1, nullptr, nullptr, nullptr, paint_wait_, on_painted, this);
    paint_deadline_ = g_timeout_add(first_paint_deadline_ms, on_paint_wait_over, this);
}

void web_window::on_painted(GObject* view, GAsyncResult* outcome, gpointer data) {
    GError* failure = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), outcome, &failure);
    if (value != nullptr) g_object_unref(value);
    const bool cancelled = failure != nullptr && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (failure != nullptr) g_error_free(failure);
    if (cancelled) return;  // the window has gone
    static_cast<web_window*>(data)->engine_ready();
}

gboolean web_window::on_paint_wait_over(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->paint_deadline_ = 0;
    self->engine_ready();
    return G_SOURCE_REMOVE;
}

std::string web_window::source() const {
    if (failing_address_) return *failing_address_;
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
}

// Every address is asked about, one the parser rejects included: the program cannot classify it while the
// engine may well load it, so the program cancels it.
shell::navigation_answer web_window::judge(const std::string& address) {
    if (!settings_.on_navigation) return shell::navigation_answer::allow;
    return settings_.on_navigation(address);
}

// With the extension attached, the web process judges each top-level document request just before it is sent,
// and nothing a frame loads. What it cannot see is a navigation that sends no request at all: a scheme that
// never shows a page (mailto:, tel:, an application's own) is judged here, wherever it was clicked, so that
// it reaches the system. Without the extension every navigation is judged here, frames' too.
gboolean web_window::decide_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) return FALSE;
    const std::string address = uri;
    if (is_web_scheme(address) && shell_.web_processes_attached()) return FALSE;
    if (judge(address) == shell::navigation_answer::allow) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

bool web_window::judge_top_level(const std::string& address) {
    if (judge(address) == shell::navigation_answer::allow) return true;
    refused_ = address;
    return false;
}

void web_window::frame_document(std::uint64_t frame, bool top_level, const std::string& address) {
    if (top_level) documents_.clear();
    documents_[frame] = address;
}

void web_window::load_started() {
    // The page waited for is being replaced: its paint no longer matters.
    if (paint_wait_ != nullptr) engine_ready();
    load_failed_ = false;
    watchdog_expired_ = false;
    certificate_flags_ = static_cast<GTlsCertificateFlags>(0);
    arm_watchdog();
}

void web_window::arm_watchdog() {
    disarm_watchdog();
    watchdog_ = g_timeout_add(response_timeout_ms_, on_response_timeout, this);
}

void web_window::disarm_watchdog() {
    if (watchdog_ != 0) g_source_remove(watchdog_);
    watchdog_ = 0;
}

gboolean web_window::on_response_timeout(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->watchdog_ = 0;
    self->watchdog_expired_ = true;
    webkit_web_view_stop_loading(self->view_);
    return G_SOURCE_REMOVE;
}

// ---- engine signals --------------------------------------------------------------------------------------

gboolean web_window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return self->decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        default:           // a response: the engine's default (show what it can, download the rest);
            return FALSE;  // a new-window action goes on to "create", which answers it
    }
}

GtkWidget* web_window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    post_popup_request(self->shell_, self->settings_.label, uri != nullptr ? uri : "");
    return nullptr;  // the engine opens no window of its own
}

void web_window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->load_started();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            self->arm_watchdog();
            break;
        case WEBKIT_LOAD_COMMITTED: {
            self->disarm_watchdog();
            const char* uri = webkit_web_view_get_uri(view);
            self->committed_ = uri != nullptr ? uri : "";
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            self->disarm_watchdog();
            if (!self->load_failed_)
                self->engine_->navigation_completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                                                    main_resource_status(view));
            self->await_first_paint();
            break;
    }
}

gboolean web_window::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                    gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->disarm_watchdog();
    self->load_failed_ = true;
    const load_error failure{error != nullptr ? error->domain : 0, error != nullptr ? error->code : 0,
                             self->certificate_flags_, self->watchdog_expired_};
    const unsigned loads_before = self->shell_loads_;
    // A request the extension refused: the page that was showing stays, as for a navigation cancelled
    // before it started, and the engine shows no error page for it.
    const bool refused =
        failing_uri != nullptr && std::string_view(failing_uri) == web_process_protocol::refused_address;
    if (refused) {
        self->failing_address_ = self->refused_;
        self->engine_->navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        self->failing_address_.reset();
        return TRUE;
    }
    self->failing_address_ = failing_uri != nullptr ? failing_uri : "";
    // WebKit shows every answer of a server as a loaded page (an HTTP error included), so a failed load had
    // no answer: its status is 0. The main resource here may still be the previous page's.
    self->engine_->navigation_completed(false, web_error_status(failure), 0);
    self->failing_address_.reset();
    // A handler that sent the window elsewhere (the offline page) replaces the engine's error page.
    return self->shell_loads_ != loads_before ? TRUE : FALSE;
}

gboolean web_window::on_load_failed_with_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*,
                                                    GTlsCertificateFlags errors, gpointer data) {
    static_cast<web_window*>(data)->certificate_flags_ = errors;
    return FALSE;  // the load then fails with the certificate error
}

gboolean web_window::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    return static_cast<web_window*>(data)->decide_permission(request);
}

// The engine does not say which frame asks. The program's answer is asked for every document the page shows
// (the top-level one and each frame's), and the request is granted only when every one of them would be
// granted it: a third-party frame inside a service page gets what it would get on its own. An about: frame
// runs with the origin of the document that made it, which is in the set already. Without the extension the
// frames are unknown, and nothing is granted.
gboolean web_window::decide_permission(WebKitPermissionRequest* request) {
    if (!shell_.web_processes_attached()) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    std::vector<std::string> askers;
    auto add = [&](const std::string& address) {
        if (address.starts_with("about:")) return;
        if (std::find(askers.begin(), askers.end(), address) == askers.end()) askers.push_back(address);
    };
    add(committed_);
    for (const auto& [frame, address] : documents_)
        add(address);
    const COREWEBVIEW2_PERMISSION_KIND kind = permission_kind(request);
    bool all_allowed = !askers.empty();
    for (const std::string& asker : askers) {
        switch (engine_->permission_requested(asker, kind)) {
            case COREWEBVIEW2_PERMISSION_STATE_ALLOW:
                break;
            case COREWEBVIEW2_PERMISSION_STATE_DENY:
                webkit_permission_request_deny(request);
                return TRUE;
            default:
                all_allowed = false;
        }
    }
    if (!all_allowed) return FALSE;  // the engine's own handling
    webkit_permission_request_allow(request);
    return TRUE;
}

void web_window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->disarm_watchdog();
    self->engine_ready();
}

// ---- window signals --------------------------------------------------------------------------------------

gboolean web_window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->shell_.window_event(*self, {shell::window_event_kind::close_requested, {}, {}});
    return FALSE;
}

// A window manager changes a window's state in several steps (its frame, its place, its size, the state
// itself), each seen alone. Read one at a time, they show places the window never had: maximising under
// openbox first reports the frame one pixel off. So the geometry is read once the steps have all arrived,
// when the loop has no event left, and reported then.
gboolean web_window::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    if (self->settling_) {
        self->settle_if_placed();
        return FALSE;
    }
    self->configured_size_ = {static_cast<std::uint32_t>(std::max(event->width, 0)),
                              static_cast<std::uint32_t>(std::max(event->height, 0))};
    if (self->geometry_report_ == 0)
        self->geometry_report_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_geometry_settled, self, nullptr);
    return FALSE;
}

gboolean web_window::on_geometry_settled(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->geometry_report_ = 0;
    const int scale = self->scale();
    const shell::size size{self->configured_size_.width * static_cast<std::uint32_t>(scale),
                           self->configured_size_.height * static_cast<std::uint32_t>(scale)};
    const result<shell::point> position = self->outer_position();
    if (position && (!self->last_position_ || self->last_position_->x != position->x ||
                     self->last_position_->y != position->y)) {
        self->last_position_ = *position;
        self->shell_.window_event(*self, {shell::window_event_kind::moved, *position, {}});
    }
    if (!self->last_size_ || self->last_size_->width != size.width ||
        self->last_size_->height != size.height) {
        self->last_size_ = size;
        self->shell_.window_event(*self, {shell::window_event_kind::resized, {}, size});
    }
    return G_SOURCE_REMOVE;
}

// The window manager answers the window's initial geometry (the restored one, or maximised) with moves and
// resizes of its own, some of them arriving only after the restore has ended. They are not the user's: until
// the window is on screen in the state it asked for, its geometry is taken in without being reported. A
// window manager that never grants the state (none at all, or one that refuses) ends the wait at a deadline.
void web_window::settle_if_placed() {
    if (!settling_ || !mapped_) return;
    if ((gtk_window_is_maximized(window_) != FALSE) != wants_maximized_) return;
    settling_ = false;
    if (settle_deadline_ != 0) g_source_remove(settle_deadline_);
    settle_deadline_ = 0;
    if (result<shell::point> position = outer_position()) last_position_ = *position;
    if (result<shell::size> size = inner_size()) last_size_ = *size;
}

gboolean web_window::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    if (!self->settling_ || self->mapped_) return FALSE;
    self->mapped_ = true;
    self->settle_deadline_ = g_timeout_add(settle_deadline_ms, on_settle_deadline, self);
    self->settle_if_placed();
    return FALSE;
}

gboolean web_window::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
    static_cast<web_window*>(data)->settle_if_placed();
    return FALSE;
}

gboolean web_window::on_settle_deadline(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->settle_deadline_ = 0;
    self->wants_maximized_ = gtk_window_is_maximized(self->window_) != FALSE;
    self->settle_if_placed();
    return G_SOURCE_REMOVE;
}

gboolean web_window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    const std::optional<engine_key> key =
        engine_key_of(event->keyval, static_cast<GdkModifierType>(event->state));
    if (!key) return FALSE;
    run_engine_key(self->view_, *key);
    return TRUE;
}

gboolean web_window::on_print(WebKitWebView* view, WebKitPrintOperation* print, gpointer) {
    show_print_dialog(view, print);
    return TRUE;  // instead of the engine's dialog, which runs a loop of its own
}

void web_window::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->window_ = nullptr;
    self->shell_.window_destroyed(*self);  // deletes self
}

// ---- window operations (physical pixels) -----------------------------------------------------------------

int web_window::scale() const {
    return window_ != nullptr ? std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window_)), 1) : 1;
}

status web_window::unminimize() {
    if (window_ == nullptr) return closed_window();
    gtk_window_deiconify(window_);
    return {};
}

status web_window::show() {
    if (window_ == nullptr) return closed_window();
    gtk_widget_show(GTK_WIDGET(window_));
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_)))
        gdk_window_show(native);  // also raises
    return {};
}

status web_window::set_focus() {
    if (window_ == nullptr) return closed_window();
    gtk_window_present(window_);
    return {};
}

result<shell::size> web_window::inner_size() const {
    if (window_ == nullptr) return closed_window().err();
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(window_, &width, &height);
    return shell::size{static_cast<std::uint32_t>(std::max(width, 0) * scale()),
                       static_cast<std::uint32_t>(std::max(height, 0) * scale())};
}

result<shell::point> web_window::outer_position() const {
    if (window_ == nullptr) return closed_window().err();
    if (on_wayland(window_)) return error{"a Wayland window cannot learn its position"};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_))) {
        if (GDK_IS_X11_WINDOW(native)) {
            // Device pixels already: the X server knows no scale.
            if (std::optional<shell::point> corner = x11_frame_corner(native)) return *corner;
        }
        GdkRectangle frame;
        gdk_window_get_frame_extents(native, &frame);
        return shell::point{frame.x * scale(), frame.y * scale()};
    }
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(window_, &x, &y);
    return shell::point{x * scale(), y * scale()};
}

result<bool> web_window::is_maximized() const {
    if (window_ == nullptr) return closed_window().err();
    return gtk_window_is_maximized(window_) != FALSE;
}

result<bool> web_window::is_minimized() const {
    if (window_ == nullptr) return closed_window().err();
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

result<bool> web_window::is_visible() const {
    if (window_ == nullptr) return closed_window().err();
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

result<bool> web_window::is_decorated() const {
    if (window_ == nullptr) return closed_window().err();
    return gtk_window_get_decorated(window_) != FALSE;
}

result<bool> web_window::is_fullscreen() const {
    if (window_ == nullptr) return closed_window().err();
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::vector<shell::monitor> web_window::monitors() const {
    std::vector<shell::monitor> list;
    GdkDisplay* display =
        window_ != nullptr ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
    if (display == nullptr) return list;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const int factor = std::max(gdk_monitor_get_scale_factor(monitor), 1);
        list.push_back({{area.x * factor, area.y * factor},
                        {static_cast<std::uint32_t>(area.width * factor),
                         static_cast<std::uint32_t>(area.height * factor)}});
    }
    return list;
}

// Placing or sizing a window restores it first, as a user's move or resize would. Before the window is
// shown this only withdraws the wish to open maximised.
void web_window::leave_maximized() {
    if (!opened_ || gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    wants_maximized_ = false;
}

status web_window::set_position(shell::point outer) {
    if (window_ == nullptr) return closed_window();
    // The compositor places a Wayland window; there is nothing to ask.
    if (on_wayland(window_)) return {};
    leave_maximized();
    gtk_window_move(window_, outer.x / scale(), outer.y / scale());
    return {};
}

status web_window::set_size(shell::size inner) {
    if (window_ == nullptr) return closed_window();
    const gint width = static_cast<gint>(inner.width / static_cast<std::uint32_t>(scale()));
    const gint height = static_cast<gint>(inner.height / static_cast<std::uint32_t>(scale()));
    if (width <= 0 || height <= 0) return error{"a window needs a width and a height above 0"};
    leave_maximized();
    gtk_window_resize(window_, width, height);
    return {};
}

status web_window::set_decorations(bool decorated) {
    if (window_ == nullptr) return closed_window();
    gtk_window_set_decorated(window_, decorated ? TRUE : FALSE);
    return {};
}

status web_window::set_fullscreen(bool fullscreen) {
    if (window_ == nullptr) return closed_window();
    if (fullscreen) {
        gtk_window_fullscreen(window_);
    } else {
        gtk_window_unfullscreen(window_);
    }
    return {};
}

status web_window::maximize() {
    if (window_ == nullptr) return closed_window();
    wants_maximized_ = true;
    gtk_window_maximize(window_);
    return {};
}

}  // namespace vesk::shell_gtk
