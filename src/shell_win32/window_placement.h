// Where a centred window goes: its client area of a given size, with the frame Windows adds, in the middle of
// the primary monitor's work area. Physical pixels throughout; the caller scales logical sizes.
#pragma once

#include <windows.h>

#include "base/result.h"

namespace vesk::win32 {

// `frame` is AdjustWindowRect of an empty rectangle (negative left and top). The frame's width counts, and
// its top; the bottom frame does not. Divisions truncate toward zero, so a window wider than the work area
// starts left of it by half the excess, rounded toward the work area's edge.
POINT centred_position(const RECT& frame, const RECT& work_area, SIZE inner);

// The same on this machine: the frame of WS_OVERLAPPEDWINDOW without a menu and the primary monitor's work
// area.
result<POINT> centred_position_on_primary_monitor(SIZE inner);

}  // namespace vesk::win32
