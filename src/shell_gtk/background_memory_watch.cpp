/*
 * Tracks whether the GTK window is in sight and turns each change into a timer action on the GLib
 * main loop. Window-state events record whether the window is minimised, and map and unmap events
 * reuse that record. Each event then goes through update, which asks windows::window_sight_changed
 * whether to start or stop the delay timer. When the timer fires, background_delay_elapsed is
 * applied to the engine. The signals and the timer all carry `this`, so the object must outlive
 * them until its destructor runs.
 */
#include "shell_gtk/background_memory_watch.h"

namespace vesk::shell_gtk {

background_memory_watch::background_memory_watch(GtkWindow* window, engine_binding& engine)
    : window_(window), engine_(engine) {
    // A minimised X11 window stays mapped for GTK (only its window state says so); a hidden one is unmapped.
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "map", G_CALLBACK(on_mapping), this);
    g_signal_connect(window_, "unmap", G_CALLBACK(on_mapping), this);
}

background_memory_watch::~background_memory_watch() {
    stop_timer();
    // The pending timer is removed and every handler that has this object as its data is
    // disconnected, so no callback reaches a destroyed watch.
    g_signal_handlers_disconnect_by_data(window_, this);
}

gboolean background_memory_watch::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<background_memory_watch*>(data);
    self->update((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    // Returning FALSE lets the window's other window-state handlers still run.
    return FALSE;
}

void background_memory_watch::on_mapping(GtkWidget*, gpointer data) {
    auto* self = static_cast<background_memory_watch*>(data);
    self->update(self->iconified_);
}

void background_memory_watch::update(bool iconified) {
    iconified_ = iconified;
    const bool out_of_sight = iconified_ || !gtk_widget_get_mapped(GTK_WIDGET(window_));
    switch (windows::window_sight_changed(memory_, out_of_sight, engine_.controller())) {
        case windows::delay_timer::start:
            stop_timer();
            // Stopping first ensures that at most one timeout is ever pending, so a restart begins
            // the full delay again.
            timer_ = g_timeout_add(static_cast<guint>(delay_.count()), on_delay_over, this);
            break;
        case windows::delay_timer::stop:
            stop_timer();
            break;
        case windows::delay_timer::unchanged:
            break;
    }
}

gboolean background_memory_watch::on_delay_over(gpointer data) {
    auto* self = static_cast<background_memory_watch*>(data);
    // The source is finished once it returns G_SOURCE_REMOVE, so timer_ is cleared first and a
    // later stop_timer never removes a stale id.
    self->timer_ = 0;
    windows::background_delay_elapsed(self->memory_, self->engine_.controller());
    return G_SOURCE_REMOVE;
}

void background_memory_watch::stop_timer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

}  // namespace vesk::shell_gtk
