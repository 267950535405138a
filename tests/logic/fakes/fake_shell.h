// A test double of the window shell: an application with windows, an external opener and a build_shell. It
// records every call, fails any operation on request, raises the events a real shell would, and runs the
// engine steps it was asked to run only when the test says so, the test thread playing the UI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/builtin_settings.h"
#include "startup/shell_entry.h"
#include "startup/window_shell.h"

namespace vesk::fake {

class fake_application;

class fake_window final : public shell::window {
  public:
    fake_window(fake_application& app, shell::window_settings settings);

    // What the window factory asked for.
    const shell::window_settings& settings() const { return settings_; }

    std::string_view label() const override { return settings_.label; }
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
    status set_position(shell::point outer) override;
    status set_size(shell::size inner) override;
    status set_decorations(bool decorated) override;
    status set_fullscreen(bool fullscreen) override;
    status maximize() override;

    // The window's present state; tests may change it directly.
    shell::size inner;
    shell::point outer;
    bool minimized = false, maximized = false, visible = true, focused = false, decorated = true,
         fullscreen = false;
    std::vector<shell::monitor> screens{{{0, 0}, {1920, 1080}}};

  private:
    // Records "<operation> <label>" and answers the injected failure, if any.
    status act(std::string_view operation) const;

    fake_application& app_;
    shell::window_settings settings_;
};

class fake_application final : public shell::application, public shell::external_opener {
  public:
    fake_application() = default;
    fake_application(const fake_application&) = delete;
    fake_application& operator=(const fake_application&) = delete;
    ~fake_application() = default;

    // ---- failures: the named operation fails with `message` until cleared. Names: "build_window",
    // "run_with_engine", "open", "reveal", and every window operation ("unminimize", "show", "set_focus",
    // "inner_size", "set_position", ...).
    void fail(std::string operation, std::string message = "injected failure");
    void clear_failure(std::string_view operation);
    std::optional<error> failure(std::string_view operation) const;

    // ---- what happened, in order: "build_window <label>", "run_with_engine <label>", "open <address>",
    // "reveal <path>", "initialize <plug-in>", "exit <plug-in>", "<window operation> <label>".
    std::vector<std::string> calls() const;
    std::vector<std::string> calls_starting_with(std::string_view prefix) const;
    // Records the call and answers the failure injected for `operation`, if any (none for an empty one).
    std::optional<error> record(std::string call, std::string_view operation = {});
    // Waits until `count` calls start with `prefix`; false when `timeout` passes first.
    bool wait_for_calls(std::string_view prefix, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Runs inside open(), after the call has been recorded and before it returns.
    std::function<void(std::string_view address)> on_open;

    // ---- windows
    fake_window* window(std::string_view label);
    std::vector<std::string> window_labels() const;
    // Close request to the plug-ins, then the window goes away.
    void close(std::string_view label);

    // ---- the UI thread: runs the engine steps queued so far, in order; returns how many ran.
    // Each step gets the engine attached to its window's label, or null pointers when there is none.
    std::size_t run_posted();
    void attach_engine(std::string label, ICoreWebView2Controller* controller,
                       ICoreWebView2Environment* environment);

    // ---- events, raised on the calling thread as on the UI thread. A navigation asks the window whatever
    // its address; a pop-up whose address does not parse is denied without asking, as a real shell does.
    // Unless told otherwise, the user asked with a click in the top-level document.
    static constexpr shell::request_origin user_click{.user_gesture = true, .top_level_document = true};
    shell::navigation_answer navigate(std::string_view label, std::string_view address,
                                      shell::request_origin origin = user_click);
    shell::popup_answer request_popup(std::string_view label, std::string_view address,
                                      shell::popup_features features = {},
                                      shell::request_origin origin = user_click);

    // ---- holding: a build_window whose label starts with the prefix is recorded, then waits inside the
    // call until release_builds(), as a slow shell would keep the worker that asked.
    void hold_builds(std::string label_prefix);
    void release_builds();
    void raise(std::string_view label, const shell::window_event& event);
    // A later start arriving with this payload, read as the single-instance guard reads it.
    void second_start(std::string_view payload);

    // ---- plug-ins: initialised in order, each recorded; the first failure stops and is returned.
    status start_plugins(std::vector<shell::plugin> plugins);
    void exit_plugins();
    // Set by the double's single-instance plug-in when it is initialised.
    shell::reactivation_handler reactivation;
    std::vector<std::string> guard_args;

    std::filesystem::path roaming_folder;  // empty: the window-state store reads and writes nothing
    std::string origin = "http://vesk.localhost";

    // ---- shell::application
    status build_window(shell::window_settings settings) override;
    status run_with_engine(std::string_view label, shell::engine_step step) override;
    shell::window* find_window(std::string_view label) override;
    std::string_view local_page_origin() const override { return origin; }
    shell::external_opener& opener() override { return *this; }
    std::filesystem::path local_data_folder() const override { return {}; }
    std::filesystem::path roaming_data_folder() const override { return roaming_folder; }

    // ---- shell::external_opener
    status open(std::string_view address) override;
    status reveal(std::string_view path) override;

  private:
    struct posted_step {
        std::string label;
        shell::engine_step step;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string, std::less<>> failures_;
    std::map<std::string, std::unique_ptr<fake_window>, std::less<>> windows_;
    std::deque<posted_step> posted_;
    std::map<std::string, std::pair<ICoreWebView2Controller*, ICoreWebView2Environment*>, std::less<>>
        engines_;
    std::vector<shell::plugin> plugins_;
    std::optional<std::string> held_builds_;
};

// Settings for a window a test builds directly, without the window factory.
shell::window_settings plain_window(std::string label);

// What the double's build_shell does. Tests set it up before they call start-up and read it afterwards.
struct shell_double {
    fake_application* app = nullptr;         // the application the shell runs; must be set
    std::optional<std::string> build_error;  // build_shell fails with it, before any plug-in starts
    // Called by run() once the set-up step and the queued engine steps have run, before the windows close.
    std::function<void(fake_application&)> while_running;
    std::optional<builtin_settings> settings;  // what build_shell was given
};

shell_double& installed_shell();

}  // namespace vesk::fake
