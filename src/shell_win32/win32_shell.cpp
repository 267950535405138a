/*
 * Runs the Windows shell: initialize sets up COM, the UI queue, the icons, the plug-ins and the
 * network watch, and run posts the set-up step and pumps messages until finish posts the quit.
 * Windows live in a map keyed by label, and each one pairs a host window with a web view. The
 * engine environment is made asynchronously and shared: engine_ records how far making it has got,
 * and recovery_ records how far the shell has got in bringing the windows back after the browser
 * process exits. Every deferred callback holds a weak copy of alive_ and does nothing once the
 * destructor has reset it, and exiting_ stops any new work once shutdown has begun.
 */
#include "shell_win32/win32_shell.h"

#include <objbase.h>

#include <utility>

#include "shell_win32/command_bridge.h"
#include "shell_win32/default_window_icon.h"
#include "shell_win32/known_folders.h"
#include "shell_win32/shell_operations.h"
#include "shell_win32/shell_plugins.h"
#include "shell_win32/webview2_loader.h"
#include "startup/identity.h"
#include "startup/local_page_origin.h"
#include "startup/plugin_calls.h"
#include "url/url.h"

namespace vesk::win32 {
namespace {

// Returns an empty path when the known-folder lookup failed; otherwise it appends the application
// identifier, widening each char by value into one wchar_t.
std::filesystem::path per_user(const result<std::filesystem::path>& base) {
    if (!base) return {};
    return *base / std::filesystem::path(std::wstring(identity::application_identifier.begin(),
                                                      identity::application_identifier.end()));
}

}  // namespace

win32_shell::win32_shell(builtin_settings settings, shell::builder assembly,
                         environment_maker make_environment)
    : settings_(std::move(settings)),
      assembly_(std::move(assembly)),
      make_environment_(std::move(make_environment)) {}

// The order matters. Stopping the network watch ends its notifications, and resetting alive_ turns
// every queued task and engine callback into a no-op. Setting exiting_ stops window_destroyed from
// running the plug-ins' exit work or calling finish.
win32_shell::~win32_shell() {
    network_.stop();
    alive_.reset();
    ui_.close();
    exiting_ = true;
    while (!windows_.empty()) {
        app_window& window = *windows_.begin()->second;
        if (!window.host->is_open()) {
            // A host that is already closed will never report its destruction, so its entry is
            // erased here; otherwise the loop would never end.
            windows_.erase(windows_.begin());
            continue;
        }
        window.host->destroy();  // erases the entry
    }
    // The environment is released only after every view is gone, and COM is uninitialised last.
    environment_.reset();
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (small_icon_ != nullptr) DestroyIcon(small_icon_);
    if (com_ready_) CoUninitialize();
}

status win32_shell::initialize() {
    // The engine wants a single-threaded apartment on the thread that owns its windows.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // On failure com_ready_ stays false, so the destructor does not call CoUninitialize.
    if (FAILED(com)) return engine_error("COM cannot be initialised", com);
    com_ready_ = true;
    if (status opened = ui_.open(); !opened) return opened;
    if (settings_.default_window_icon) icon_ = icon_from_rgba(*settings_.default_window_icon);
    // A small icon is derived only when the big icon exists.
    if (icon_ != nullptr) small_icon_ = small_window_icon(GetModuleHandleW(nullptr), icon_);

    if (status plugins = shell::initialize_plugins(*this, assembly_.plugins); !plugins) return plugins;

    // A regained connection is handed to the UI queue, and the task is dropped if the shell is
    // gone by the time it runs.
    std::weak_ptr<bool> alive = alive_;
    // Without notifications the offline page still retries when the user asks.
    static_cast<void>(network_.start([this, alive] {
        static_cast<void>(ui_.post([this, alive] {
            if (!alive.expired()) network_regained();
        }));
    }));
    return {};
}

int win32_shell::run() {
    // The set-up step runs once the loop turns.
    static_cast<void>(ui_.post([this] {
        // Without a set-up step nothing is built, and the loop just runs until something calls
        // finish.
        if (!assembly_.setup) return;
        // An exception of the set-up step is a failed set-up like any other: the queue that runs this task
        // would otherwise swallow it and leave a process without a window that later starts are sent to.
        status outcome;
        try {
            outcome = assembly_.setup(*this);
        } catch (const std::exception& thrown) {
            outcome = error{std::string("the set-up step failed: ") + thrown.what()};
        } catch (...) {
            outcome = error{"the set-up step failed"};
        }
        if (!outcome) {
            fatal_stop(outcome.err());
        } else if (windows_.empty() && !exiting_) {
            exiting_ = true;
            finish(0);
        }
    }));
    MSG message;
    // The loop stops when GetMessageW returns 0, which happens on the WM_QUIT from finish, or -1
    // on error. Either way the status recorded by finish is returned.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exit_status_;
}

// Closing the queue refuses any further posted work before the quit message ends the loop.
void win32_shell::finish(int status) {
    exit_status_ = status;
    ui_.close();
    PostQuitMessage(status);
}

// What the set-up step's failure and an engine that cannot start have in common: the fatal message, every
// window closed without the plug-ins' exit work, status 101.
void win32_shell::fatal_stop(const error& failure) {
    // A second failure during shutdown is neither reported nor acted on.
    if (exiting_) return;
    const int code = shell::report_setup_failure(failure);
    // exiting_ is set before the windows go, so window_destroyed skips the plug-ins' exit work and
    // the status 0; the code from report_setup_failure is kept.
    exiting_ = true;
    ui_.close();
    while (!windows_.empty()) {
        app_window& window = *windows_.begin()->second;
        if (!window.host->is_open()) {
            windows_.erase(windows_.begin());
            continue;
        }
        window.host->destroy();
    }
    finish(code);
}

// ---- windows
// -----------------------------------------------------------------------------------------------

status win32_shell::build_window(shell::window_settings settings) {
    // Hands create_window to ui_.call and returns the status it gives.
    return ui_.call(
        [this, settings = std::move(settings)]() mutable { return create_window(std::move(settings)); });
}

status win32_shell::ensure_environment() {
    // creating and ready both count as success, so a window made while creation is pending is
    // attached later by environment_arrived. failed returns the stored error for every later
    // window until start_recovery resets the state to not_started.
    switch (engine_) {
        case engine_state::creating:
        case engine_state::ready:
            return {};
        case engine_state::failed:
            return engine_error_;
        case engine_state::not_started:
            break;
    }
    std::weak_ptr<bool> alive = alive_;
    status started = make_environment_(local_data_folder(),
                                       [this, alive](result<com_ptr<ICoreWebView2Environment>> environment) {
                                           if (!alive.expired()) environment_arrived(std::move(environment));
                                       });
    // This is a synchronous refusal, such as no runtime being found; no callback will follow it.
    if (!started) {
        engine_ = engine_state::failed;
        engine_error_ = started.err();
        return started;
    }
    engine_ = engine_state::creating;
    return {};
}

void win32_shell::environment_arrived(result<com_ptr<ICoreWebView2Environment>> environment) {
    // With recovery_ at none, a failure after a page has been shown goes through recovery_failed
    // straight to given_up.
    if (!environment) {
        engine_ = engine_state::failed;
        engine_error_ = environment.err();
        // Before any page has been shown this is a failed start; afterwards the windows stay.
        if (any_engine_up_)
            recovery_failed();
        else
            fatal_stop(environment.err());
        return;
    }
    engine_ = engine_state::ready;
    // A successful environment ends any recovery, so the next browser exit starts again at
    // first_try.
    recovery_ = recovery_state::none;
    environment_ = std::move(*environment);
    // The views are collected first so the map is not walked while attach runs.
    std::vector<web_view*> waiting;
    for (const auto& [label, window] : windows_)
        waiting.push_back(window->view.get());
    for (web_view* view : waiting)
        view->attach(environment_.get());
}

// Each window gets one retry. The retried flag is cleared again by on_ready, so a window that
// later comes up earns a fresh second chance.
void win32_shell::engine_failed(const std::string& label, const error& failure) {
    app_window* window = entry(label);
    if (window == nullptr || exiting_) return;
    if (window->retried) {
        give_up_window(label, failure);
        return;
    }
    // A second chance, on an environment made afresh (the runtime may have been updated or restarted under
    // the old one), from the queue rather than inside the engine's callback.
    window->retried = true;
    std::weak_ptr<bool> alive = alive_;
    // If the queue refuses the task, for example because it is closed, the window is given up at
    // once.
    if (status posted = ui_.post([this, alive, label] {
            if (!alive.expired()) retry_window(label);
        });
        !posted) {
        give_up_window(label, failure);
    }
}

void win32_shell::retry_window(const std::string& label) {
    app_window* window = entry(label);
    if (window == nullptr || exiting_) return;
    // The view lets go of its failed controller before a fresh environment is requested.
    window->view->detach();
    std::weak_ptr<bool> alive = alive_;
    // A failure of the fresh environment gives up only this window; the shared engine_ state is
    // not marked failed.
    const status started = make_environment_(
        local_data_folder(), [this, alive, label](result<com_ptr<ICoreWebView2Environment>> environment) {
            if (alive.expired()) return;
            if (!environment) {
                give_up_window(label, environment.err());
                return;
            }
            // Windows made from now on use the fresh environment too; those already up keep theirs.
            environment_ = std::move(*environment);
            engine_ = engine_state::ready;
            if (app_window* again = entry(label)) again->view->attach(environment_.get());
        });
    if (!started) give_up_window(label, started.err());
}

// Destroying the window runs window_destroyed, so giving up the last window ends the program with
// status 0 and the plug-ins' exit work.
void win32_shell::give_up_window(const std::string& label, const error& failure) {
    // Before any web view has come up the program cannot show anything: that is a failed start.
    if (!any_engine_up_) {
        fatal_stop(failure);
        return;
    }
    if (app_window* window = entry(label)) window->host->destroy();
}

void win32_shell::browser_exited() {
    // Every window hears of it; one restart serves them all.
    if (exiting_ || restart_posted_) return;
    // Cleared by restart_engine, so a later exit of a new browser process can post another
    // restart.
    restart_posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    static_cast<void>(ui_.post([this, alive] {
        if (!alive.expired()) restart_engine();
    }));
}

void win32_shell::restart_engine() {
    restart_posted_ = false;
    if (exiting_) return;
    // Every view drops its controller before the old environment is released.
    for (const auto& [label, window] : windows_)
        window->view->detach();
    environment_.reset();
    recovery_ = recovery_state::first_try;
    start_recovery();
}

void win32_shell::start_recovery() {
    if (exiting_) return;
    // Resetting the state is what makes ensure_environment actually ask for a new environment
    // rather than returning the stored failure or reporting success.
    engine_ = engine_state::not_started;
    // The windows come back as the new environment arrives (environment_arrived). The runtime is looked up
    // afresh: an update may have moved it.
    if (status started = ensure_environment(); !started) {
        if (any_engine_up_)
            recovery_failed();
        else
            fatal_stop(started.err());
    }
}

// Trace: the first failure, at first_try, moves to second_try and schedules start_recovery after
// 2000 ms. A failure then, or at user_try, or a timer that cannot be posted, ends at given_up.
void win32_shell::recovery_failed() {
    if (exiting_) return;
    if (recovery_ == recovery_state::first_try) {
        // One more try, a little later (an update may be finishing), from a timer of the UI thread.
        recovery_ = recovery_state::second_try;
        std::weak_ptr<bool> alive = alive_;
        if (ui_.post_after(recovery_retry_delay_ms, [this, alive] {
                if (!alive.expired()) start_recovery();
            })) {
            return;
        }
    }
    // The program keeps running: every window says so and offers to try again; closing the last window
    // ends the program as on every exit, its window state kept.
    recovery_ = recovery_state::given_up;
    for (const auto& [label, window] : windows_)
        window->view->show_unavailable();
}

void win32_shell::retry_engine() {
    // Only the user's request starts a try after the program has given up; one try at a time.
    if (exiting_ || recovery_ != recovery_state::given_up) return;
    recovery_ = recovery_state::user_try;
    start_recovery();
}

status win32_shell::create_window(shell::window_settings settings) {
    if (exiting_) return error{"the window shell is closing"};
    if (settings.label.empty()) return error{"a window needs a label"};
    if (windows_.contains(settings.label)) {
        return error{"a window with the label \"" + settings.label + "\" already exists"};
    }
    // Local pages are not parsed as URLs; any other page must parse as an absolute one.
    if (!settings.page.local && !url::parse(settings.page.target)) {
        return error{"the initial address \"" + settings.page.target + "\" is not an absolute URL"};
    }
    // The engine first: when it cannot start, no window is left behind.
    if (status engine = ensure_environment(); !engine) return engine;

    // The label is copied because every callback captures it by value. The callbacks look the
    // window up by label each time, so an event that arrives before the entry exists, or after it
    // is erased, is ignored.
    const std::string label = settings.label;
    host_window_options options;
    options.label = label;
    options.title = settings.title;
    options.inner_size = settings.inner_size;
    options.min_inner_size = settings.min_inner_size;
    options.centered = settings.centered;
    options.maximized = settings.maximized;
    options.background = settings.background;

    host_window_listener listener;
    listener.on_event = [this, label](const shell::window_event& event) { window_event(label, event); };
    listener.on_client_changed = [this, label] {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->fit();
    };
    listener.on_moved = [this, label] {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->parent_moved();
    };
    listener.on_visibility = [this, label](bool out_of_sight) {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->set_visible(!out_of_sight);
    };
    listener.on_focus = [this, label] {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->focus();
    };
    listener.on_timer = [this, label](UINT_PTR id) {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->timer(id);
    };
    listener.on_command = [this, label](WORD id) {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->command(id);
    };
    listener.on_destroying = [this, label] {
        if (app_window* w = entry(label); w != nullptr && w->view) w->view->close();
    };
    listener.on_destroyed = [this, label] { window_destroyed(label); };

    result<std::unique_ptr<host_window>> host = host_window::create(std::move(options), std::move(listener));
    // A host that cannot be made leaves no map entry behind.
    if (!host) return host.err();
    if (icon_ != nullptr) {
        SendMessageW((*host)->handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW((*host)->handle(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(small_icon_ != nullptr ? small_icon_ : icon_));
    }

    web_view_context context{
        ui_, std::string(windows_local_page_origin), nullptr, nullptr, nullptr, nullptr, nullptr};
    context.on_page_message = [this, label](std::string_view page_address, std::string_view message) {
        return page_message(label, page_address, message);
    };
    context.on_failed = [this, label](const error& failure) { engine_failed(label, failure); };
    // From the first ready view on, engine failures no longer end the program; they go to retry or
    // recovery instead.
    context.on_ready = [this, label] {
        any_engine_up_ = true;
        if (app_window* w = entry(label)) w->retried = false;
    };
    context.on_browser_exited = [this] { browser_exited(); };
    context.on_retry = [this] { retry_engine(); };

    auto window = std::make_unique<app_window>();
    window->host = std::move(*host);
    window->view = std::make_unique<web_view>(*window->host, settings, std::move(context));
    // The reference is taken before ownership moves into the map.
    app_window& created = *window;
    windows_.emplace(label, std::move(window));

    created.host->open();
    created.host->enable_events();
    shell::tell_window_created(*this, *created.host, assembly_.plugins);
    // Attaching happens after the plug-ins hear of the window, and only if the entry is still this
    // window, since a plug-in may have closed it. Without an environment yet, environment_arrived
    // attaches the view later.
    if (environment_ && entry(label) == &created) created.view->attach(environment_.get());
    return {};
}

status win32_shell::run_with_engine(std::string_view label, shell::engine_step step) {
    auto deliver = [this, label = std::string(label), step = std::move(step)]() mutable {
        if (app_window* window = entry(label)) window->view->run_step(std::move(step));
    };
    // On the UI thread an unknown label is an error and the step runs at once. From any other
    // thread the step is posted, and if no window has the label when it runs, it is dropped
    // silently.
    if (ui_.on_ui_thread()) {
        if (entry(label) == nullptr) return error{"no window has the label \"" + std::string(label) + "\""};
        deliver();
        return {};
    }
    return ui_.post(std::move(deliver));
}

shell::window* win32_shell::find_window(std::string_view label) {
    app_window* window = entry(label);
    // Windows whose host has closed are hidden from callers.
    return window != nullptr && window->host->is_open() ? window->host.get() : nullptr;
}

win32_shell::app_window* win32_shell::entry(std::string_view label) const {
    // The std::less<> comparator lets a string_view look up the map without building a string.
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<host_window*> win32_shell::windows() const {
    std::vector<host_window*> list;
    for (const auto& [label, window] : windows_) {
        // The list is in label order, because the map sorts by label, and holds only open hosts.
        if (window->host->is_open()) list.push_back(window->host.get());
    }
    return list;
}

std::string win32_shell::page_message(const std::string& label, std::string_view page_address,
                                      std::string_view message_json) {
    app_window* window = entry(label);
    // A message from a window that is no longer in the map gets the JSON answer null.
    if (window == nullptr) return "null";
    const operation_context context{settings_, *window->host, [this] { return windows(); },
                                    [this](std::string_view wanted) -> host_window* {
                                        app_window* found = entry(wanted);
                                        return found != nullptr ? found->host.get() : nullptr;
                                    }};
    return answer_page_message(label, page_address, windows_local_page_origin, message_json,
                               [&context](std::string_view name, const nlohmann::json& args) {
                                   return run_shell_operation(context, name, args);
                               });
}

void win32_shell::window_event(const std::string& label, const shell::window_event& event) {
    // Events are dropped once shutdown has begun, so plug-ins hear nothing while windows are torn
    // down.
    if (exiting_) return;
    app_window* window = entry(label);
    if (window == nullptr) return;
    shell::tell_window_event(*this, *window->host, event, assembly_.plugins);
}

void win32_shell::window_destroyed(const std::string& label) {
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // The entry leaves the map before the window is destroyed, so any label lookup made during its
    // destruction finds nothing.
    std::unique_ptr<app_window> gone = std::move(found->second);
    windows_.erase(found);
    gone.reset();
    if (!windows_.empty() || exiting_) return;
    // The last window has closed: the plug-ins' exit work, then the loop ends with status 0.
    exiting_ = true;
    ui_.close();
    shell::tell_exit(*this, assembly_.plugins);
    finish(0);
}

void win32_shell::network_regained() {
    for (const auto& [label, window] : windows_)
        window->view->notify_online();
}

// ---- the rest of the application -------------------------------------------------------------------------

std::string_view win32_shell::local_page_origin() const {
    return windows_local_page_origin;
}

shell::external_opener& win32_shell::opener() {
    return opener_;
}

std::filesystem::path win32_shell::local_data_folder() const {
    // This is the engine's data folder; it is empty when the local application-data folder cannot
    // be found.
    return per_user(local_app_data());
}

std::filesystem::path win32_shell::roaming_data_folder() const {
    return per_user(roaming_app_data());
}

}  // namespace vesk::win32

namespace vesk::shell {

result<std::unique_ptr<instance>> build_shell(builtin_settings settings, builder assembly) {
    auto shell = std::make_unique<win32::win32_shell>(std::move(settings), std::move(assembly));
    // On failure the partly set-up shell is destroyed, and its destructor undoes only what was
    // done, COM included.
    if (status outcome = shell->initialize(); !outcome) return outcome.err();
    return std::unique_ptr<instance>(std::move(shell));
}

}  // namespace vesk::shell
