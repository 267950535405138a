/*
 * Answers DPI questions for windows and monitors, and computes window frames at a DPI. Each newer
 * system function is resolved once by system_function and cached in a function-local static. When
 * a function is missing or fails, the code falls back to the screen DC's DPI or to
 * AdjustWindowRectEx, which takes no DPI.
 */
#include "shell_win32/dpi.h"

namespace vesk::win32 {
namespace {

// Looked up by name, so the program also starts on systems without the function; the module only ever comes
// from System32.
template <typename Fn>
Fn system_function(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    // The DLL is loaded only if it is not already in the process, and the search is restricted to
    // System32.
    if (handle == nullptr) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (handle == nullptr) return nullptr;
    // The cast goes through void* to turn the FARPROC into the requested function type. A missing
    // export gives nullptr.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

UINT system_dpi() {
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) return default_dpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // A zero or negative answer from the device falls back to 96.
    return dpi > 0 ? static_cast<UINT>(dpi) : default_dpi;
}

}  // namespace

LONG to_physical(std::uint32_t logical, UINT dpi) {
    // MulDiv rounds to the nearest value: 800 at 144 gives 1200, and 101 at 120 gives 126.25,
    // which rounds to 126.
    return MulDiv(static_cast<int>(logical), static_cast<int>(dpi), static_cast<int>(default_dpi));
}

UINT dpi_of_window(HWND window) {
    using dpi_fn = UINT(WINAPI*)(HWND);
    // The static is initialised on the first call only, so the lookup happens once per process.
    static const auto for_window = system_function<dpi_fn>(L"user32.dll", "GetDpiForWindow");
    if (for_window != nullptr && window != nullptr) {
        // A zero DPI, or no window handle, falls through to the system DPI.
        if (const UINT dpi = for_window(window); dpi > 0) return dpi;
    }
    return system_dpi();
}

UINT dpi_of_monitor(HMONITOR monitor) {
    // GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI = 0, &x, &y)
    using dpi_fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto for_monitor = system_function<dpi_fn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    // Only the horizontal DPI is returned. A failed HRESULT, or zero, falls back to the system
    // DPI.
    if (for_monitor != nullptr && monitor != nullptr && SUCCEEDED(for_monitor(monitor, 0, &x, &y)) && x > 0)
        return x;
    return system_dpi();
}

RECT frame_at_dpi(DWORD style, DWORD ex_style, UINT dpi) {
    using adjust_fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = system_function<adjust_fn>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame{0, 0, 0, 0};
    if (adjust_for_dpi != nullptr && adjust_for_dpi(&frame, style, FALSE, ex_style, dpi)) return frame;
    // The rectangle is reset because a failed call may have left it changed.
    frame = RECT{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    return frame;
}

}  // namespace vesk::win32
