// The window's geometry: its initial place, the window manager's answers to it, and the window operations the
// window-state store drives, all in physical pixels.
#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {
namespace {

GdkMonitor* primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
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

void web_window::place_initially() {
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
