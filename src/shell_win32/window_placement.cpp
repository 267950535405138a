/*
 * Places a window so that its client area plus frame sits centred in the primary monitor's work
 * area, using 64-bit arithmetic before narrowing back to LONG.
 */
#include "shell_win32/window_placement.h"

#include <cstdint>

namespace vesk::win32 {

POINT centred_position(const RECT& frame, const RECT& work_area, SIZE inner) {
    const std::int64_t frame_width = std::int64_t{frame.right} - frame.left;
    const std::int64_t top_frame = -std::int64_t{frame.top};
    const std::int64_t work_width = std::int64_t{work_area.right} - work_area.left;
    const std::int64_t work_height = std::int64_t{work_area.bottom} - work_area.top;
    // For example, with a frame of {-8,-31,8,8}, a work area of 0,0,1920,1040 and an inner size of
    // 800×600: x = (1920 − 816) / 2 = 552, and y = (1040 − 631) / 2 = 204 after truncation.
    const std::int64_t x = work_area.left + (work_width - (inner.cx + frame_width)) / 2;
    const std::int64_t y = work_area.top + (work_height - (inner.cy + top_frame)) / 2;
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

result<POINT> centred_position_on_primary_monitor(SIZE inner) {
    RECT frame{0, 0, 0, 0};
    if (!AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE)) return error{"AdjustWindowRect failed"};
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (primary == nullptr || !GetMonitorInfoW(primary, &info)) return error{"GetMonitorInfoW failed"};
    return centred_position(frame, info.rcWork, inner);
}

}  // namespace vesk::win32
