// Memory of a window that is out of sight. A window that has stayed minimised or hidden for a while has its
// engine asked to use less memory; it is asked back to normal as soon as the window is seen again. The page
// itself is never suspended: the dashboard's timers and connections go on as before.
//
// The shell keeps one record per window, tells it every change of sight and runs the delay timer it asks for;
// the engine is reached through the engine interface, so both shells share the rule and the calls.
#pragma once

#include <chrono>

#include "engine/webview2.h"

namespace vesk::windows {

// A quick minimise (a glance at the desktop, another program brought up for a moment) comes back within a few
// seconds, and a window brought back from the low level pays for it with reloaded caches and page faults. Ten
// seconds out of sight is past such glances, yet short enough that a window left minimised gives its memory
// back within the first minute.
inline constexpr std::chrono::milliseconds background_memory_delay{10000};

struct background_memory {
    bool out_of_sight = false;
    bool lowered = false;  // the engine was asked for the low level
};

// What the shell does with the window's delay timer after a change of sight.
enum class delay_timer { unchanged, start, stop };

// The window went out of sight (minimised or hidden) or came back into view. Coming back asks the engine for
// the normal level at once when it had been lowered.
delay_timer window_sight_changed(background_memory& memory, bool out_of_sight,
                                 ICoreWebView2Controller* controller);

// The delay timer ran out: a window still out of sight has its engine asked for the low level.
void background_delay_elapsed(background_memory& memory, ICoreWebView2Controller* controller);

}  // namespace vesk::windows
