/*
 * Compares the geometry a window asked for with what it now shows, to tell when the window manager
 * has granted it.
 */
#include "shell_gtk/initial_placement.h"

namespace vesk::shell_gtk {

bool placement_granted(const placement_request& asked, const placement_seen& seen) {
    if (!seen.mapped || seen.maximized != asked.maximized) return false;
    const bool asked_size = seen.size.width == asked.size.width && seen.size.height == asked.size.height;
    // A maximised window is granted only once its size differs from the normal size it asked for.
    if (asked.maximized) return !asked_size;
    if (!asked_size) return false;
    if (asked.corner) return seen.corner.x == asked.corner->x && seen.corner.y == asked.corner->y;
    return seen.placed_by_manager;
}

}  // namespace vesk::shell_gtk
