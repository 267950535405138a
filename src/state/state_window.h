// What the window-state store needs of a window: geometry and state queries, the setters a restore uses, and
// the connected monitors. The window shell's own window interface extends this one, so a shell window can be
// handed to the store as it is; the unit tests implement it with a double.
//
// Events reach the store the other way round: the shell calls the store's handlers (window_state_store.h)
// with the label and the window, on the UI thread, for every window it has told the store about:
//   window_ready(label, window)        once, right after the window has been created;
//   on_moved(label, window, outer)     the outer frame moved to `outer`;
//   on_resized(label, window, inner)   the client area took the size `inner`;
//   on_close_requested(label, window)  the user asked to close the window (before it goes away);
//   on_exit(find_window)               the application is ending; `find_window` finds an open window by
//   label.
// Handlers may be called from inside a setter of this interface (a native window often reports its move
// synchronously); the store is written for that.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace vesk::state {

// All geometry is in physical (device) pixels, positions in virtual-screen coordinates.
struct point {
    std::int32_t x = 0, y = 0;
};

struct size {
    std::uint32_t width = 0, height = 0;
};

struct monitor {
    point position;  // top-left corner of the monitor's full area
    size extent;     // full area, not only the work area
};

class state_window {
  public:
    virtual result<size> inner_size() const = 0;       // client area, inside the frame
    virtual result<point> outer_position() const = 0;  // top-left corner of the outer frame
    virtual result<bool> is_maximized() const = 0;
    virtual result<bool> is_minimized() const = 0;
    virtual result<bool> is_visible() const = 0;
    virtual result<bool> is_decorated() const = 0;
    virtual result<bool> is_fullscreen() const = 0;

    // Every connected monitor; empty when they cannot be listed.
    virtual std::vector<monitor> monitors() const = 0;

    virtual status set_position(point outer) = 0;
    virtual status set_size(size inner) = 0;
    virtual status set_decorations(bool decorated) = 0;
    virtual status set_fullscreen(bool fullscreen) = 0;
    virtual status maximize() = 0;
    virtual status show() = 0;
    virtual status set_focus() = 0;

  protected:
    ~state_window() = default;
};

}  // namespace vesk::state
