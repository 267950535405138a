/*
 * Owns one top-level Win32 window and turns its messages into listener calls. create registers the
 * shared class, plans the outer size and optional centred place at the primary monitor's DPI, and
 * creates the window hidden. It then stores the object in GWLP_USERDATA and swaps in procedure,
 * which forwards to handle_message. Moved, resized and close-request events pass through report
 * only after enable_events, and are deduplicated against last_position_ and last_size_. window_
 * becomes nullptr at WM_NCDESTROY; after that every operation returns the closed-window error.
 * set_fullscreen saves the style and placement it replaces, and restores them on the way back.
 */
#include "shell_win32/host_window.h"

#include <algorithm>
#include <utility>

#include "engine/wide_string.h"
#include "shell_win32/dpi.h"
#include "shell_win32/window_placement.h"

namespace vesk::win32 {
namespace {

// The web view is a child window: without WS_CLIPCHILDREN the host's own painting on a resize would cover it.
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// These are the bits set_decorations adds or removes. is_decorated tests only the caption.
constexpr DWORD decoration_styles = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;
// A window given no size of its own.
constexpr shell::logical_size default_inner_size{800, 600};

status closed_window() {
    return error{"the window is closed"};
}

status register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = app_window_class;
    // A class that is already registered counts as success, so every window shares it.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return error{"the window class cannot be registered"};
    }
    return {};
}

// Callback for EnumDisplayMonitors. `data` is the vector being filled, a monitor whose info cannot
// be read is skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& area = info.rcMonitor;
        reinterpret_cast<std::vector<shell::monitor>*>(data)->push_back(
            {{area.left, area.top},
             {static_cast<std::uint32_t>(area.right - area.left),
              static_cast<std::uint32_t>(area.bottom - area.top)}});
    }
    return TRUE;
}

}  // namespace

result<initial_placement> plan_placement(const host_window_options& options, UINT dpi) {
    shell::logical_size inner = options.inner_size.value_or(default_inner_size);
    // The minimum lifts each dimension separately: an inner size of 300 x 200 with a minimum of
    // 400 x 300 becomes 400 x 300.
    if (options.min_inner_size) {
        inner.width = std::max(inner.width, options.min_inner_size->width);
        inner.height = std::max(inner.height, options.min_inner_size->height);
    }
    const SIZE physical{to_physical(inner.width, dpi), to_physical(inner.height, dpi)};
    const RECT frame = frame_at_dpi(window_style, 0, dpi);
    initial_placement placement;
    // The frame's left and top are negative, so right - left adds both sides. For example, 800 + 8
    // - (-8) = 816.
    placement.outer = SIZE{physical.cx + frame.right - frame.left, physical.cy + frame.bottom - frame.top};
    if (options.centered) {
        // The point (0, 0) always lies on the primary monitor.
        const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (primary == nullptr || !GetMonitorInfoW(primary, &info)) return error{"GetMonitorInfoW failed"};
        // The work area is used, so the window is centred in the space left by the taskbar.
        placement.position = centred_position(frame, info.rcWork, physical);
    }
    return placement;
}

host_window::host_window(host_window_options options, host_window_listener listener)
    : options_(std::move(options)), listener_(std::move(listener)) {}

result<std::unique_ptr<host_window>> host_window::create(host_window_options options,
                                                         host_window_listener listener) {
    if (status registered = register_window_class(); !registered) return registered.err();
    // The planned size uses the primary monitor's DPI, the same monitor used for centring.
    const UINT dpi = dpi_of_monitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    result<initial_placement> placement = plan_placement(options, dpi);
    if (!placement) return placement.err();

    // The constructor is private, so the object is made with new inside this member.
    std::unique_ptr<host_window> window(new host_window(std::move(options), std::move(listener)));
    const shell::rgba& colour = window->options_.background;
    window->background_ = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    const std::wstring title = utf8_to_wide(window->options_.title);
    // Without a planned position, the system chooses one.
    const int x = placement->position ? placement->position->x : CW_USEDEFAULT;
    const int y = placement->position ? placement->position->y : CW_USEDEFAULT;
    const HWND handle =
        CreateWindowExW(0, app_window_class, title.c_str(), window_style, x, y, placement->outer.cx,
                        placement->outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // If creation fails, the unique_ptr deletes the object, and its destructor deletes the brush.
    if (handle == nullptr) return error{"the window cannot be created (CreateWindowExW failed)"};
    window->window_ = handle;
    // The object pointer is stored before the procedure is swapped, so procedure finds it on the
    // first message it receives. Messages sent during CreateWindowExW went to DefWindowProcW.
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&host_window::procedure));
    return window;
}

host_window::~host_window() {
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY synchronously, while the object still
    // exists, before the brush is freed.
    destroy();
    if (background_ != nullptr) DeleteObject(background_);
}

void host_window::open() {
    if (window_ == nullptr) return;
    // Maximised right after creation at its size and place, so restoring gives that rectangle back.
    ShowWindow(window_, options_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
}

void host_window::request_close() {
    // SendMessageW is synchronous: by the time it returns, the WM_CLOSE handling and the window's
    // destruction have run.
    if (window_ != nullptr) SendMessageW(window_, WM_CLOSE, 0, 0);
}

void host_window::destroy() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void host_window::report(const shell::window_event& event) {
    // Events are dropped until enable_events, and also when there is no listener.
    if (events_ && listener_.on_event) listener_.on_event(event);
}

LRESULT CALLBACK host_window::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<host_window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is null before create stores it and after WM_NCDESTROY clears it.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT host_window::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // The handle is copied because WM_NCDESTROY clears window_ while it is still needed.
    const HWND hwnd = window_;
    switch (message) {
        case WM_GETMINMAXINFO:
            if (options_.min_inner_size) {
                const UINT dpi = dpi_of_window(hwnd);
                const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
                const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
                const RECT frame = frame_at_dpi(static_cast<DWORD>(style), static_cast<DWORD>(ex_style), dpi);
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                // The minimum track size is an outer size, so the frame is added to the scaled
                // inner minimum. At 120 DPI a 400-pixel minimum becomes 500 plus the frame.
                limits->ptMinTrackSize.x =
                    to_physical(options_.min_inner_size->width, dpi) + frame.right - frame.left;
                limits->ptMinTrackSize.y =
                    to_physical(options_.min_inner_size->height, dpi) + frame.bottom - frame.top;
                return 0;
            }
            break;
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
            // Returning 1 tells the system that the background is erased.
            return 1;
        }
        case WM_MOVE: {
            if (listener_.on_moved) listener_.on_moved();
            // A position that cannot be read, or that has not changed, is not reported.
            const result<shell::point> position = outer_position();
            if (position &&
                (!last_position_ || last_position_->x != position->x || last_position_->y != position->y)) {
                last_position_ = *position;
                report({shell::window_event_kind::moved, *position, {}});
            }
            return 0;
        }
        case WM_WINDOWPOSCHANGED: {
            // Shown or hidden, whether by ShowWindow or by SetWindowPos (which sends no WM_SHOWWINDOW). The
            // default handling then sends WM_SIZE and WM_MOVE.
            const auto* place = reinterpret_cast<const WINDOWPOS*>(lparam);
            if ((place->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0 && listener_.on_visibility)
                listener_.on_visibility((place->flags & SWP_HIDEWINDOW) != 0 || IsIconic(hwnd));
            break;
        }
        case WM_SIZE: {
            if (listener_.on_visibility)
                listener_.on_visibility(wparam == SIZE_MINIMIZED || !IsWindowVisible(hwnd));
            if (listener_.on_client_changed) listener_.on_client_changed();
            // WM_SIZE packs the client width and height into the low and high words of lparam.
            const shell::size extent{LOWORD(lparam), HIWORD(lparam)};
            if (!last_size_ || last_size_->width != extent.width || last_size_->height != extent.height) {
                last_size_ = extent;
                report({shell::window_event_kind::resized, {}, extent});
            }
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // Applying the system's suggested rectangle resizes the window for the new monitor's
            // DPI.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETFOCUS:
            if (listener_.on_focus) listener_.on_focus();
            return 0;
        case WM_TIMER:
            if (listener_.on_timer) listener_.on_timer(wparam);
            return 0;
        case WM_COMMAND:
            // A button of the window's own (not a menu or an accelerator) was pressed.
            if (lparam != 0 && HIWORD(wparam) == BN_CLICKED && listener_.on_command)
                listener_.on_command(LOWORD(wparam));
            return 0;
        case WM_CTLCOLORSTATIC: {
            // Texts of the window's own stand on its background.
            const HDC dc = reinterpret_cast<HDC>(wparam);
            SetBkMode(dc, TRANSPARENT);
            const shell::rgba& colour = options_.background;
            SetBkColor(dc, RGB(colour.r, colour.g, colour.b));
            // The returned brush paints the control's background with the window's colour.
            return reinterpret_cast<LRESULT>(background_);
        }
        case WM_CLOSE:
            report({shell::window_event_kind::close_requested, {}, {}});
            // After the request is reported the window is always destroyed here, so the listener
            // only observes the close.
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            if (listener_.on_destroying) listener_.on_destroying();
            return 0;
        case WM_NCDESTROY: {
            // Default handling runs first. Clearing the user data then sends any later message
            // straight to DefWindowProcW.
            const LRESULT answer = DefWindowProcW(hwnd, message, wparam, lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            window_ = nullptr;
            if (listener_.on_destroyed) {
                // The owner may delete this object: nothing of it is touched afterwards.
                const std::function<void()> destroyed = listener_.on_destroyed;
                destroyed();
            }
            return answer;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// ---- operations (physical pixels) --------------------------------------------------------------------

status host_window::unminimize() {
    if (window_ == nullptr) return closed_window();
    // SW_RESTORE is sent only when the window is minimised; otherwise the call does nothing.
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    return {};
}

status host_window::show() {
    if (window_ == nullptr) return closed_window();
    ShowWindow(window_, SW_SHOW);
    return {};
}

status host_window::set_focus() {
    if (window_ == nullptr) return closed_window();
    SetForegroundWindow(window_);
    SetFocus(window_);
    return {};
}

result<shell::size> host_window::inner_size() const {
    if (window_ == nullptr) return closed_window().err();
    RECT client{};
    if (!GetClientRect(window_, &client)) return error{"GetClientRect failed"};
    // A negative extent is clamped to 0 before the unsigned cast.
    return shell::size{static_cast<std::uint32_t>(std::max<LONG>(client.right - client.left, 0)),
                       static_cast<std::uint32_t>(std::max<LONG>(client.bottom - client.top, 0))};
}

result<shell::point> host_window::outer_position() const {
    if (window_ == nullptr) return closed_window().err();
    RECT outer{};
    if (!GetWindowRect(window_, &outer)) return error{"GetWindowRect failed"};
    return shell::point{outer.left, outer.top};
}

result<bool> host_window::is_maximized() const {
    if (window_ == nullptr) return closed_window().err();
    return IsZoomed(window_) != FALSE;
}

result<bool> host_window::is_minimized() const {
    if (window_ == nullptr) return closed_window().err();
    return IsIconic(window_) != FALSE;
}

result<bool> host_window::is_visible() const {
    if (window_ == nullptr) return closed_window().err();
    return IsWindowVisible(window_) != FALSE;
}

result<bool> host_window::is_decorated() const {
    if (window_ == nullptr) return closed_window().err();
    // WS_CAPTION has two bits, so both must be set for the window to count as decorated.
    return (GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

result<bool> host_window::is_fullscreen() const {
    if (window_ == nullptr) return closed_window().err();
    return fullscreen_;
}

std::vector<shell::monitor> host_window::monitors() const {
    std::vector<shell::monitor> list;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

// Placing or sizing a maximised window restores it first, as a user's move or resize would: a saved place
// and size then apply to a window that opened maximised.
void host_window::leave_maximized() {
    // SW_SHOWNOACTIVATE restores the window without taking the focus.
    if (IsZoomed(window_)) ShowWindow(window_, SW_SHOWNOACTIVATE);
}

status host_window::set_position(shell::point outer) {
    if (window_ == nullptr) return closed_window();
    leave_maximized();
    if (!SetWindowPos(window_, nullptr, outer.x, outer.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return error{"SetWindowPos failed"};
    return {};
}

status host_window::set_size(shell::size inner) {
    if (window_ == nullptr) return closed_window();
    if (inner.width == 0 || inner.height == 0) return error{"a window needs a width and a height above 0"};
    leave_maximized();
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    const RECT frame =
        frame_at_dpi(static_cast<DWORD>(style), static_cast<DWORD>(ex_style), dpi_of_window(window_));
    // The width is capped before the cast, so both the int conversion and the frame addition stay
    // in range.
    const int width =
        static_cast<int>(std::min<std::uint32_t>(inner.width, 0x7fff0000u)) + frame.right - frame.left;
    const int height =
        static_cast<int>(std::min<std::uint32_t>(inner.height, 0x7fff0000u)) + frame.bottom - frame.top;
    if (!SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return error{"SetWindowPos failed"};
    return {};
}

status host_window::set_decorations(bool decorated) {
    if (window_ == nullptr) return closed_window();
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    style = decorated ? (style | decoration_styles) : (style & ~static_cast<LONG_PTR>(decoration_styles));
    SetWindowLongPtrW(window_, GWL_STYLE, style);
    // SWP_FRAMECHANGED makes the system recompute the frame for the new style without moving or
    // sizing the window.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return {};
}

status host_window::set_fullscreen(bool fullscreen) {
    if (window_ == nullptr) return closed_window();
    // A repeated request does nothing, so the saved windowed state is never overwritten by the
    // fullscreen one.
    if (fullscreen == fullscreen_) return {};
    if (fullscreen) {
        // The style and placement are saved before anything changes, so the else branch can
        // restore them.
        windowed_style_ = GetWindowLongPtrW(window_, GWL_STYLE);
        windowed_placement_.length = sizeof(windowed_placement_);
        GetWindowPlacement(window_, &windowed_placement_);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info))
            return error{"GetMonitorInfoW failed"};
        // Clearing the overlapped-window bits removes the caption, border and sizing frame.
        SetWindowLongPtrW(window_, GWL_STYLE, windowed_style_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        const RECT& area = info.rcMonitor;
        // The whole monitor is covered, taskbar included, with the window on top.
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, windowed_style_);
        // SetWindowPlacement brings back the saved rectangle and the saved show state.
        SetWindowPlacement(window_, &windowed_placement_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    // The flag changes only on success, so a failed monitor lookup leaves it unchanged.
    fullscreen_ = fullscreen;
    return {};
}

status host_window::maximize() {
    if (window_ == nullptr) return closed_window();
    // SW_MAXIMIZE also shows and activates the window.
    ShowWindow(window_, SW_MAXIMIZE);
    return {};
}

}  // namespace vesk::win32
