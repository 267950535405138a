// The window's geometry: its initial place, the window manager's answers to it, and the window operations the
// window-state store drives, all in physical pixels.
#include <gdk/gdkwayland.h>

#include <algorithm>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/initial_placement.h"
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

// A Wayland window can neither place itself nor learn where it is.
bool on_wayland(GtkWindow* window) {
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

// How far inside its frame the window's client area starts (the frame's left and top), in the toolkit's
// pixels.
std::optional<shell::point> frame_inset(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native == nullptr || on_wayland(window)) return std::nullopt;
    GdkRectangle frame;
    gdk_window_get_frame_extents(native, &frame);
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(native, &x, &y);
    return shell::point{x - frame.x, y - frame.y};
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
    asked_size_ = {inner.width, inner.height};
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

    // The frame extents a window manager publishes change in steps of their own; the window hears of them.
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "property-notify-event", G_CALLBACK(on_frame_property), this);
    // After GTK's own handlers, so the window's state answers for the event.
    g_signal_connect_after(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

// A window manager changes a window's state in several steps (its frame, its place, its size, the state
// itself, the frame extents it publishes), each seen alone. Read one at a time, they show places the window
// never had: maximising under openbox first shows the frame a pixel off, and xfwm4 publishes the maximised
// window's extents before it moves the window. So the geometry is read once the steps that have arrived are
// all taken in, when the loop has no event left, and judged then.
void web_window::geometry_changed() {
    if (geometry_report_ == 0)
        geometry_report_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_geometry_settled, this, nullptr);
}

gboolean web_window::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    // The window manager's own word on where it put the window (a real one comes from the X server).
    if (event->send_event) self->placed_by_manager_ = true;
    self->geometry_changed();
    return FALSE;
}

gboolean web_window::on_frame_property(GtkWidget*, GdkEventProperty* event, gpointer data) {
    if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS") ||
        event->atom == gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"))
        static_cast<web_window*>(data)->geometry_changed();
    return FALSE;
}

gboolean web_window::on_geometry_settled(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->geometry_report_ = 0;
    if (self->settling_) {
        self->settle_if_placed();
    } else {
        self->report_geometry();
    }
    return G_SOURCE_REMOVE;
}

// A maximised window stands where its monitor is: the first move seen while it is maximised takes it there
// (and so keeps the place from before as the one to return to), and what follows until it is restored is the
// window manager's frame landing in steps, never the user's move.
void web_window::report_geometry() {
    const bool maximized = gtk_window_is_maximized(window_) != FALSE;
    // The maximised frame is the one seen when the restore was granted: while the window manager restores the
    // window it may publish the normal frame before it says the window is no longer maximised.
    if (!maximized && return_corner_) {
        const shell::point corner = *return_corner_;
        return_corner_.reset();
        if (returned_beside(corner)) {
            // GTK sends no request for the place it asked for last, which this one is.
            gdk_window_move(gtk_widget_get_window(GTK_WIDGET(window_)), corner.x, corner.y);
            return;  // the window manager's answer to the move is reported
        }
    }
    if (!maximized) moved_while_maximized_ = false;
    const result<shell::point> position = outer_position();
    if (position &&
        (!last_position_ || last_position_->x != position->x || last_position_->y != position->y) &&
        !moved_while_maximized_) {
        last_position_ = *position;
        moved_while_maximized_ = maximized;
        shell_.window_event(*this, {shell::window_event_kind::moved, *position, {}});
    }
    const result<shell::size> size = inner_size();
    if (size && (!last_size_ || last_size_->width != size->width || last_size_->height != size->height)) {
        last_size_ = *size;
        shell_.window_event(*this, {shell::window_event_kind::resized, {}, *size});
    }
}

// The window manager answers the window's initial geometry (the restored one, or maximised) with moves and
// resizes of its own, some of them arriving only after the restore has ended. They are not the user's: until
// the window is on screen as it asked to be, its geometry is taken in without being reported. A window
// manager that never grants it (none at all, or one that keeps the window elsewhere) ends the wait at a
// deadline.
void web_window::settle_if_placed() {
    if (settling_ && placement_is_granted()) stop_settling();
}

bool web_window::placement_is_granted() const {
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
    const placement_seen seen{
        mapped_,
        gtk_window_is_maximized(window_) != FALSE,
        {x, y},
        {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))},
        // A Wayland compositor places a window as it maps it and never says where.
        placed_by_manager_ || on_wayland(window_)};
    return placement_granted({wants_maximized_, asked_corner_, asked_size_}, seen);
}

void web_window::stop_settling() {
    settling_ = false;
    if (settle_deadline_ != 0) g_source_remove(settle_deadline_);
    settle_deadline_ = 0;
    moved_while_maximized_ = gtk_window_is_maximized(window_) != FALSE;
    if (moved_while_maximized_) {
        maximized_inset_ = frame_inset(window_);
        return_corner_ = asked_corner_;
    }
    if (result<shell::point> position = outer_position()) last_position_ = *position;
    if (result<shell::size> size = inner_size()) last_size_ = *size;
}

// xfwm4 works out where the client of a window first shown maximised goes from the place asked for and the
// frame of a maximised window (no borders, a lower title bar), and keeps that client place for when the
// window is restored: restored, its frame then stands off the place asked for by the difference between the
// two frames (5,5 with its default theme), a little further at every start. A window back from maximised at
// exactly that offset is put where it was asked to be; anywhere else (dragged off its maximised place, say)
// it stays where the window manager put it.
bool web_window::returned_beside(shell::point corner) const {
    const std::optional<shell::point> inset = frame_inset(window_);
    if (!inset || !maximized_inset_) return false;
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(window_, &x, &y);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_)), &frame);
    // Only for a frame the window manager draws: the place asked for is then the frame's own corner.
    if (frame.x != x || frame.y != y) return false;
    return (x != corner.x || y != corner.y) && x == corner.x + maximized_inset_->x - inset->x &&
           y == corner.y + maximized_inset_->y - inset->y;
}

gboolean web_window::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    if (!self->settling_ || self->mapped_) return FALSE;
    self->mapped_ = true;
    self->settle_deadline_ = g_timeout_add(settle_deadline_ms, on_settle_deadline, self);
    // The wish to open maximised went out with the window's first properties, which a window manager busy
    // starting up (or a starved one) has been seen to pass over. A window not maximised by the time it is
    // mapped asks again, now that it is managed; one maximised already does not, as a request arriving late
    // would undo the user's first restore.
    if (self->wants_maximized_ && !self->placement_is_granted()) gtk_window_maximize(self->window_);
    self->geometry_changed();
    return FALSE;
}

gboolean web_window::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->geometry_changed();
    // Minimised or hidden while the loading page waits to paint. Hiding reaches here from the event queue, so
    // a window being destroyed has no handlers left by then and runs no engine step.
    self->paint_wait_out_of_sight();
    return FALSE;
}

gboolean web_window::on_settle_deadline(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->settle_deadline_ = 0;
    self->wants_maximized_ = gtk_window_is_maximized(self->window_) != FALSE;
    self->stop_settling();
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

// The visible frame's corner, as GDK has it: the window's place less the frame the window manager draws
// around it (_NET_FRAME_EXTENTS, or the frame window itself, below any virtual root, where none is
// published), plus the shadow a window drawing its own frame keeps inside its window (_GTK_FRAME_EXTENTS). It
// is the corner gtk_window_move places, so a place read here and restored comes back exactly, whatever the
// window manager's frame window holds besides (mutter's and metacity's invisible resize borders).
result<shell::point> web_window::outer_position() const {
    if (window_ == nullptr) return closed_window().err();
    if (on_wayland(window_)) return error{"a Wayland window cannot learn its position"};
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
    asked_corner_ = shell::point{outer.x / scale(), outer.y / scale()};
    gtk_window_move(window_, asked_corner_->x, asked_corner_->y);
    return {};
}

status web_window::set_size(shell::size inner) {
    if (window_ == nullptr) return closed_window();
    const gint width = static_cast<gint>(inner.width / static_cast<std::uint32_t>(scale()));
    const gint height = static_cast<gint>(inner.height / static_cast<std::uint32_t>(scale()));
    if (width <= 0 || height <= 0) return error{"a window needs a width and a height above 0"};
    leave_maximized();
    asked_size_ = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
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
