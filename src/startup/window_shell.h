// The window shell interface: what the program needs from the component that creates windows with an
// embedded web view, runs the event loop and hosts plug-ins. The GTK and Win32 shells implement it, and the
// unit tests use a test double. Program logic sees nothing else of the platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "state/state_window.h"
#include "url/url.h"

struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

namespace vesk::shell {

class application;
class window;

// ---- hooks a window hands to the program -------------------------------------------------------------

enum class navigation_answer { allow, cancel };

// What the engine says about who asked for a navigation or a new window. Only facts the engine reports are
// set: a shell that cannot tell leaves the value that hands out least (no gesture, not the top-level
// document), and the program decides on that.
struct request_origin {
    bool user_gesture = false;        // the user's own click or key, not a script acting on its own
    bool top_level_document = false;  // asked by the window's top-level document, not by a frame
    bool redirect = false;            // a server's redirect of an earlier request
};

// Called on the UI thread before every top-level navigation (first load and each redirect included), with the
// address as the engine reports it. Every address reaches the hook, one that does not parse included: the
// engines load addresses the program's parser rejects, so only the program can decide about them.
using navigation_hook = std::function<navigation_answer(std::string_view address, const request_origin&)>;

struct popup_features {
    std::optional<std::int32_t> x, y;
    std::optional<std::uint32_t> width, height;
};

enum class popup_answer { allow, new_window, deny };

// Called on the UI thread outside the engine's own callback. Unparseable addresses are denied by the shell.
// The program only answers allow or deny; new_window exists for completeness of the shell's contract.
using new_window_hook =
    std::function<popup_answer(const url::url_record& address, const popup_features&, const request_origin&)>;

// Start of a download: answer true to let it run to `path` (which may be changed) without the engine's own
// download interface, false to cancel it. End: once per change to completed or interrupted. The address is
// the engine's text; every download reaches the hook, one whose address does not parse included.
struct download_hook {
    std::function<bool(std::string_view address, std::string& path)> on_start;
    std::function<void(std::string_view address, const std::optional<std::string>& final_path, bool success)>
        on_end;
};

// ---- building windows -----------------------------------------------------------------------------------

struct rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct logical_size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The page a window opens on: a path of the embedded local page set, or a remote address.
struct initial_page {
    bool local = true;
    std::string target;  // "index.html" when local, an absolute address otherwise
};

// Everything the window factory decides about a window. Options not listed keep the shell's defaults:
// resizable, minimisable, maximisable, closable, decorated, visible and focused on creation.
struct window_settings {
    std::string label;  // unique among open windows; a label in use makes the build fail
    initial_page page;
    std::string title;
    std::optional<logical_size> inner_size;
    std::optional<logical_size> min_inner_size;
    bool centered = false;
    bool maximized = false;
    rgba background;                // window and web view alike
    bool drag_drop_handler = true;  // off: files dropped on a page reach it as HTML drop events
    navigation_hook on_navigation;
    new_window_hook on_new_window;
    download_hook on_download;
};

// A one-shot step given the window's native engine. The shell runs it on the UI thread once the engine
// instance exists. Order inside a window: a local initial page is navigated before any engine step runs (so
// the step's own navigation is never overtaken by it); a remote initial page is navigated only after the
// window's first engine step has run (so the step's user agent and handlers are in place before its first
// request).
using engine_step =
    std::function<void(ICoreWebView2Controller* controller, ICoreWebView2Environment* environment)>;

// ---- windows --------------------------------------------------------------------------------------------

// Geometry is in physical pixels, positions in virtual-screen coordinates; the window-state store's own
// types.
using point = state::point;
using size = state::size;
using monitor = state::monitor;

// A live window. All calls on the UI thread. The geometry and state queries, the setters a restore uses
// (position, size, decorations, full screen, maximise, show, focus) and the connected monitors come from the
// window-state store's window interface, so a shell window is handed to the store as it is.
class window : public state::state_window {
  public:
    virtual std::string_view label() const = 0;
    virtual status unminimize() = 0;

  protected:
    ~window() = default;
};

// ---- plug-ins -------------------------------------------------------------------------------------------

enum class window_event_kind { moved, resized, close_requested };

struct window_event {
    window_event_kind kind;
    point position;  // moved: the new outer position
    size extent;     // resized: the new inner size
};

// A plug-in is a record of callbacks. The shell initialises plug-ins in registration order while it is built
// (a plug-in may end the process there, as the single-instance guard does for a second start), tells them of
// every window it creates and of that window's events, and gives them the exit notification before the
// process ends. Any callback may be empty.
struct plugin {
    std::string name;
    std::function<status(application&)> initialize;
    std::function<void(application&, window&)> window_created;
    std::function<void(application&, window&, const window_event&)> window_event;
    std::function<void(application&)> exit;
};

// ---- the running application ----------------------------------------------------------------------------

// Hands addresses and files to the operating system. Implemented by each shell's external-opening plug-in.
class external_opener {
  public:
    // Opens the address with the system's default handler, without waiting for the opened program.
    virtual status open(std::string_view address) = 0;
    // Shows the file in the system file manager, selected; fails with "path doesn't exist" when nothing is
    // there.
    virtual status reveal(std::string_view path) = 0;

  protected:
    ~external_opener() = default;
};

class application {
  public:
    // Creates the window on the UI thread, from whichever thread asks; the caller waits for the outcome.
    virtual status build_window(window_settings settings) = 0;
    // Runs the step with the window's engine: at once when asked on the UI thread and the engine exists,
    // otherwise queued for the UI thread. Fails only when the request cannot be delivered.
    virtual status run_with_engine(std::string_view label, engine_step step) = 0;
    // UI thread only. nullptr when no open window has the label.
    virtual window* find_window(std::string_view label) = 0;

    // "http://<host>" on Windows, "<scheme>://<host>" where the shell serves its pages under a custom scheme.
    virtual std::string_view local_page_origin() const = 0;
    virtual external_opener& opener() = 0;

    // Per-user folders, each with the application identifier appended.
    virtual std::filesystem::path local_data_folder() const = 0;
    virtual std::filesystem::path roaming_data_folder() const = 0;

  protected:
    ~application() = default;
};

// The assembly start-up hands to a shell: plug-ins in registration order and the set-up step, which the shell
// runs once on the UI thread when its event loop is ready. A failing set-up step stops the program with
// "Failed to setup app: " and the error's text.
struct builder {
    std::vector<plugin> plugins;
    std::function<status(application&)> setup;
};

}  // namespace vesk::shell
