// The engine part of an application window: the WebView2 controller inside the window's client area, the
// program's hooks on its events, the local page origin, the command bridge, and the engine steps the program
// queues for it. Everything runs on the UI thread.
//
// Order inside a window: a local initial page is navigated first and the queued engine steps run once it has
// loaded (or after first_load_deadline_ms), so a step's own navigation never overtakes the loading page; a
// remote initial page is navigated right after the first engine step has run, so the step's user agent and
// handlers are in place before its first request leaves.
//
// When the engine's browser process exits, every web view of its environment is dead. The shell detaches each
// window from the old engine and attaches it to a new environment: the steps that ran on the old engine run
// again on the new one, and the window goes back to the last page it showed outside the local page origin
// (the loading page starts over when it never left it).
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/com_ptr.h"
#include "engine/webview2.h"
#include "shell_win32/host_window.h"
#include "shell_win32/ui_thread.h"
#include "shell_win32/unavailable_panel.h"
#include "startup/window_shell.h"
#include "windows/background_memory.h"

namespace vesk::win32 {

inline constexpr UINT first_load_deadline_ms = 1000;

struct web_view_context {
    ui_thread& ui;
    std::string local_page_origin;
    // A page's web message: the sending page's address and the message as JSON; returns the reply's JSON.
    std::function<std::string(std::string_view page_address, std::string_view message_json)> on_page_message;
    // The controller could not be created or set up.
    std::function<void(const error& failure)> on_failed;
    // The controller is up.
    std::function<void()> on_ready;
    // The engine's browser process has exited: every web view of the environment is gone. Called from the
    // engine's event; the shell does its work later, from the UI thread's queue.
    std::function<void()> on_browser_exited;
    // The user asked the window to try its engine again (the unavailable panel's button).
    std::function<void()> on_retry;
    // How long the window stays minimised or hidden before its engine is asked to use less memory.
    std::chrono::milliseconds background_delay = windows::background_memory_delay;
};

class web_view {
  public:
    web_view(host_window& host, const shell::window_settings& settings, web_view_context context);
    ~web_view();
    web_view(const web_view&) = delete;
    web_view& operator=(const web_view&) = delete;

    // Starts creating the controller in the window.
    void attach(ICoreWebView2Environment* environment);
    // Lets go of the engine (gone, or to be replaced): the next attach makes a new controller, runs the steps
    // that ran so far again and returns to where the window was.
    void detach();
    void run_step(shell::engine_step step);

    // From the host window.
    void fit();
    void parent_moved();
    // Shown, or minimised or hidden: the controller's visibility, and the engine's memory level once the
    // window has been out of sight for the background delay.
    void set_visible(bool visible);
    void focus();
    void timer(UINT_PTR id);
    // Closes the controller; the window is going.
    void close();

    // Tells a page of the local page origin that the network is back (its `online` event).
    void notify_online();

    // No engine could be brought back: the window shows the unavailable panel until the next attach.
    void show_unavailable();
    // A button of the window's own was pressed.
    void command(WORD id);

  private:
    void controller_created(ICoreWebView2Controller* controller);
    status set_up();
    void navigate(const std::string& address);
    void engine_ready();
    // A navigation has completed successfully: the page shown becomes the way back.
    void page_shown();
    void run_now(const shell::engine_step& step);
    void sight_changed(bool out_of_sight);

    HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args);
    HRESULT web_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);

    host_window& host_;
    shell::initial_page page_;
    shell::rgba background_;
    shell::navigation_hook on_navigation_;
    shell::new_window_hook on_new_window_;
    shell::download_hook on_download_;
    web_view_context context_;

    // Callbacks that may arrive after this object has gone check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    com_ptr<ICoreWebView2Environment> environment_;
    com_ptr<ICoreWebView2Controller> controller_;
    com_ptr<ICoreWebView2> webview_;
    bool closed_ = false;
    bool ready_ = false;
    bool remote_initial_pending_ = false;
    bool awaiting_first_load_ = false;
    std::string first_address_;  // what a remote first page (or a return) navigates to
    std::deque<shell::engine_step> pending_steps_;
    std::deque<shell::engine_step> steps_run_;
    // The address of the latest page outside the local page origin that the window showed after a successful
    // navigation; where it returns to on a new engine.
    std::string return_address_;
    // A renderer that died is replaced by one reload; another death before a page has loaded again leaves
    // the engine's error page, so a page that kills its renderer cannot reload without end.
    bool reloaded_since_load_ = false;
    windows::background_memory memory_;
    unavailable_panel unavailable_;
};

}  // namespace vesk::win32
