// The wait for the loading page to paint whole before the program's engine steps navigate away from it.
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {

// A load that has finished has not necessarily painted: its images are loaded but may not be decoded yet,
// and a navigation started right away would freeze the window on a page without them (the spinner without
// the logo). The page's images decoded and then two animation frames prove a whole paint. A page that cannot
// paint (its window hidden or minimised, before the wait or during it) does not wait, and a deadline ends the
// wait for one that never does.
void web_window::await_first_paint() {
    if (engine_ready_ || paint_wait_ != nullptr) return;
    if (!can_paint()) {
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

bool web_window::can_paint() const {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    return gtk_widget_get_mapped(GTK_WIDGET(window_)) && native != nullptr &&
           (gdk_window_get_state(native) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

void web_window::paint_wait_out_of_sight() {
    if (!engine_ready_ && paint_wait_ != nullptr && !can_paint()) engine_ready();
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

}  // namespace vesk::shell_gtk
