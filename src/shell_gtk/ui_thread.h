// The UI thread: the one thread that runs the event loop, every window and every engine handler. Work asked
// for on another thread (the pop-up worker builds windows) is carried over to it and the asking thread waits
// for the outcome; the UI thread itself never waits.
#pragma once

#include <functional>

#include "base/result.h"

namespace vesk::shell_gtk {

// Makes the calling thread the UI thread.
void adopt_ui_thread();
bool on_ui_thread();

// From a thread other than the UI thread: runs work on the UI thread and returns its status. Fails without
// running it once the shell is closing.
status call_on_ui_thread(std::function<status()> work);

// The shell is ending: calls waiting now and every later one fail instead of waiting for a loop that is gone.
void close_ui_thread_calls();

}  // namespace vesk::shell_gtk
