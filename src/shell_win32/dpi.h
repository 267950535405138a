// Logical and physical pixels. The process declares itself per-monitor DPI aware (v2) at start, so every
// coordinate Windows hands it is physical; logical sizes are scaled by the DPI of the monitor concerned. The
// DPI functions of Windows 10 are looked up at run time, with the system DPI where they are missing.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vesk::win32 {

inline constexpr UINT default_dpi = 96;

// `logical` pixels at `dpi`, rounded to the nearest physical pixel.
LONG to_physical(std::uint32_t logical, UINT dpi);

UINT dpi_of_window(HWND window);
UINT dpi_of_monitor(HMONITOR monitor);

// The frame a window of these styles adds around its client area at `dpi` (AdjustWindowRectEx of an empty
// rectangle: negative left and top).
RECT frame_at_dpi(DWORD style, DWORD ex_style, UINT dpi);

}  // namespace vesk::win32
