// Follows whether a window is in sight (mapped and not minimised) and applies the program's background-memory
// rule to its engine, with the delay timer on the GLib main loop. Owned by its web_window; UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>

#include "shell_gtk/engine_binding.h"
#include "shell_gtk/engine_header.h"
#include "windows/background_memory.h"

namespace vesk::shell_gtk {

class background_memory_watch {
  public:
    background_memory_watch(GtkWindow* window, engine_binding& engine);
    ~background_memory_watch();
    background_memory_watch(const background_memory_watch&) = delete;
    background_memory_watch& operator=(const background_memory_watch&) = delete;

    // How long the window stays out of sight before its engine is asked to use less memory.
    void set_delay(std::chrono::milliseconds delay) { delay_ = delay; }

  private:
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
    static void on_mapping(GtkWidget*, gpointer);
    static gboolean on_delay_over(gpointer);
    void update(bool iconified);
    void stop_timer();

    GtkWindow* window_;
    engine_binding& engine_;
    windows::background_memory memory_;
    std::chrono::milliseconds delay_ = windows::background_memory_delay;
    bool iconified_ = false;
    guint timer_ = 0;
};

}  // namespace vesk::shell_gtk
