// When a window manager has granted a new window the geometry it asked for. GDK reports the state a window
// asked for before the window manager has acted on it (a window asking to open maximised reads as maximised
// at its first map, while it still has its normal size, and kwin_x11 first maps a window at the screen's
// corner and places it a moment later), so the state alone does not tell.
#pragma once

#include <optional>

#include "startup/window_shell.h"

namespace vesk::shell_gtk {

// What the window asked for before it was first shown, in the toolkit's pixels: maximised or not, the visible
// frame's corner when a place was asked (a saved place on no monitor asks none), and the client area's size
// it has when not maximised.
struct placement_request {
    bool maximized = false;
    std::optional<shell::point> corner;
    shell::size size;
};

// What the window shows now.
struct placement_seen {
    bool mapped = false;
    bool maximized = false;
    shell::point corner;
    shell::size size;
    bool placed_by_manager = false;  // the window manager has said where it put the window
};

// A maximised window is granted once the window manager has given it a size of its own; a normal one once it
// stands at the corner asked for (or, with none asked, wherever the window manager said it put it) at the
// size asked for. A window manager that grants less (a place kept on the screen, a size it limits) never
// meets this: the caller's deadline ends the wait.
bool placement_granted(const placement_request& asked, const placement_seen& seen);

}  // namespace vesk::shell_gtk
