/*
 * Builds one application window around a WebKitGTK view and runs its lifetime. The constructor
 * makes the GTK window and a view on the given web context, paints both in the configured
 * background colour, and places the window. It then connects the signals with this object as their
 * data and only afterwards creates the engine binding, memory watch and command bridge. open()
 * starts the initial page. Engine steps wait in a queue until engine_ready() runs them in order,
 * or run at once when the initial page is remote. The destructor removes every pending source and
 * handler that would call back into this object.
 */
#include "shell_gtk/web_window.h"

#include <algorithm>
#include <utility>

#include "shell_gtk/command_bridge.h"
#include "shell_gtk/engine_keys.h"
#include "shell_gtk/gtk_shell.h"
#include "startup/local_page_origin.h"

namespace vesk::shell_gtk {
namespace {

// Key under which the constructor stores this window on its view; window_of reads it back.
constexpr const char* window_key = "vesk-window";

// GTK CSS takes alpha from 0 to 1 but red, green and blue as 0..255 integers: alpha 128 becomes
// 128/255, printed by std::to_string as 0.501961, and 255 becomes 1.000000.
std::string css_colour(const shell::rgba& colour) {
    return "* { background-color: rgba(" + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
           std::to_string(colour.b) + "," + std::to_string(colour.a / 255.0) + "); }";
}

}  // namespace

// nullptr also for a view never tagged, or one whose key the destructor has cleared.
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
    // Both objects were handed to the view as construct properties, and the view keeps its own
    // references, so the local ones are released here.
    g_object_unref(content);
    g_object_unref(web_settings);
    g_object_set_data(G_OBJECT(view_), window_key, this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    // GdkRGBA channels run from 0 to 1, so each 0..255 setting is divided by 255.
    const GdkRGBA background{settings_.background.r / 255.0, settings_.background.g / 255.0,
                             settings_.background.b / 255.0, settings_.background.a / 255.0};
    webkit_web_view_set_background_color(view_, &background);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, css_colour(settings_.background).c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    // Runs before open() shows the window, so the size, position and maximised wish go out with
    // its first properties.
    place_initially();

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);

    engine_ = std::make_unique<engine_binding>(*this);
    memory_watch_ = std::make_unique<background_memory_watch>(window_, *engine_);
    attach_command_bridge(shell_, *this);
}

// Timers, the idle report and the paint wait are removed first, as each would call into this
// object. Clearing the view's handlers and its key leaves any late signal, and window_of, with
// nothing to reach.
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
    // window_ is null once on_destroy has run, and then there is nothing to disconnect.
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    memory_watch_.reset();
    engine_.reset();
}

void web_window::open() {
    opened_ = true;
    gtk_widget_show(GTK_WIDGET(window_));  // unless a restore has shown it already
    // A local target joins the origin with exactly one slash: "index.html" and "/index.html" both
    // give origin + "/index.html", and an empty target gives origin + "/".
    if (settings_.page.local) {
        // Appended piece by piece: GCC 12's -Wrestrict misfires on inserting into a string at -O3.
        std::string address(linux_local_page_origin);
        const std::string& target = settings_.page.target;
        if (target.empty() || target.front() != '/') address += '/';
        address += target;
        navigate(address);
    } else {
        // For a remote page, steps run at once, and the first one triggers the navigation.
        engine_ready_ = true;
        remote_initial_pending_ = true;
    }
}

// ---- engine steps and loads ------------------------------------------------------------------------------

void web_window::navigate(const std::string& address) {
    ++shell_loads_;
    webkit_web_view_load_uri(view_, address.c_str());
}

// Until the engine is ready, steps wait in arrival order. An empty step is queued like any other
// and skipped when run. A remote initial page is asked for only after the first step has run.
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
    // Runs only once. Removing the paint deadline keeps it from calling again, and the queue is
    // drained front to back.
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

gboolean web_window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->shell_.window_event(*self, {shell::window_event_kind::close_requested, {}, {}});
    // FALSE lets GTK destroy the window, which leads to on_destroy.
    return FALSE;
}

gboolean web_window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    const std::optional<engine_key> key =
        engine_key_of(event->keyval, static_cast<GdkModifierType>(event->state));
    // Keys that engine_key_of does not map go on to GTK and the page; mapped keys are consumed
    // here.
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
    // Cleared before the shell deletes this object, so the destructor leaves the window's handlers
    // alone, and any window operation reached later reports the window as closed.
    self->window_ = nullptr;
    self->shell_.window_destroyed(*self);  // deletes self
}

}  // namespace vesk::shell_gtk
