// An application window of the Windows shell without its web view: the Win32 window, its placement at
// creation, minimum size and background, its geometry and state in physical pixels, and its events. The web
// view (web_view.h) attaches to it later; the window is complete without one, which the tests use.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "startup/window_shell.h"

namespace vesk::win32 {

// The class of every application window (the tests look windows up by it).
inline constexpr const wchar_t* app_window_class = L"cl.kolvarine.vesk-window";

struct host_window_options {
    std::string label;
    std::string title;
    std::optional<shell::logical_size> inner_size;
    std::optional<shell::logical_size> min_inner_size;
    bool centered = false;
    bool maximized = false;
    shell::rgba background;
};

// What the window reports, on the UI thread. Any member may be empty.
struct host_window_listener {
    // moved, resized and close requested, once events are on (enable_events)
    std::function<void(const shell::window_event&)> on_event;
    // the client area changed its size or the window moved (for the web view's bounds)
    std::function<void()> on_client_changed;
    std::function<void()> on_moved;
    // the window was minimised or hidden (out of sight), or came back into view
    std::function<void(bool out_of_sight)> on_visibility;
    std::function<void()> on_focus;
    std::function<void(UINT_PTR timer)> on_timer;
    // a button of the window's own was pressed
    std::function<void(WORD command)> on_command;
    // WM_DESTROY: the window is going; its children still exist
    std::function<void()> on_destroying;
    // WM_NCDESTROY: the native window is gone; the owner may delete the object from here
    std::function<void()> on_destroyed;
};

// The outer size of a window whose client area is `inner` logical pixels, limited by `minimum`, at `dpi`,
// and its centred position on the primary monitor (when asked), in physical pixels.
struct initial_placement {
    std::optional<POINT> position;  // nothing: the system's default position
    SIZE outer;
};
result<initial_placement> plan_placement(const host_window_options& options, UINT dpi);

class host_window final : public shell::window {
  public:
    // Creates the window hidden, at its planned place and size. Show it with open().
    static result<std::unique_ptr<host_window>> create(host_window_options options,
                                                       host_window_listener listener);
    ~host_window();
    host_window(const host_window&) = delete;
    host_window& operator=(const host_window&) = delete;

    // Shows the window, maximised when asked, and gives it the focus.
    void open();
    // From now on moves, resizes and close requests reach the listener.
    void enable_events() { events_ = true; }
    // Asks the window to close as the user would (WM_CLOSE).
    void request_close();
    // Destroys the native window without the close request.
    void destroy();

    HWND handle() const { return window_; }
    const host_window_options& options() const { return options_; }
    bool is_open() const { return window_ != nullptr; }

    std::string_view label() const override { return options_.label; }
    status unminimize() override;
    status show() override;
    status set_focus() override;
    result<shell::size> inner_size() const override;
    result<shell::point> outer_position() const override;
    result<bool> is_maximized() const override;
    result<bool> is_minimized() const override;
    result<bool> is_visible() const override;
    result<bool> is_decorated() const override;
    result<bool> is_fullscreen() const override;
    std::vector<shell::monitor> monitors() const override;
    // Both restore a maximised window first.
    status set_position(shell::point outer) override;
    status set_size(shell::size inner) override;
    status set_decorations(bool decorated) override;
    status set_fullscreen(bool fullscreen) override;
    status maximize() override;

  private:
    host_window(host_window_options options, host_window_listener listener);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void report(const shell::window_event& event);
    void leave_maximized();

    host_window_options options_;
    host_window_listener listener_;
    HWND window_ = nullptr;
    HBRUSH background_ = nullptr;
    bool events_ = false;
    std::optional<shell::point> last_position_;
    std::optional<shell::size> last_size_;

    bool fullscreen_ = false;
    LONG_PTR windowed_style_ = 0;
    WINDOWPLACEMENT windowed_placement_{};
};

}  // namespace vesk::win32
