/*
 * Stands in for the desktop shell during tests: fake_application records every shell call as text,
 * can fail any operation by name, owns fake_window objects by label and queues engine steps. Every
 * read and write in a fake_window goes through act, which records "operation label" and applies
 * state only on success. One mutex guards calls, failures, windows, engines and posted steps. A
 * condition variable lets another thread wait until expected calls appear. build_shell uses the
 * process-wide installed_shell to hand a test's application to the code under test.
 * fake_instance::run then runs setup, the posted steps and the test's hook, closes every window
 * and exits the plug-ins.
 */
#include "fakes/fake_shell.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "startup/plugin_calls.h"
#include "startup/second_start_payload.h"
#include "url/url.h"

namespace vesk::fake {

// ---- fake_window ------------------------------------------------------------------------------------------

fake_window::fake_window(fake_application& app, shell::window_settings settings)
    : app_(app), settings_(std::move(settings)) {
    // With no inner_size in the settings, the window starts at 800 by 600. It starts focused and
    // takes maximized from the settings.
    const shell::logical_size initial = settings_.inner_size.value_or(shell::logical_size{800, 600});
    inner = {initial.width, initial.height};
    maximized = settings_.maximized;
    focused = true;
}

status fake_window::act(std::string_view operation) const {
    // The recorded text carries the window label, for example "show main", but the failure is
    // looked up by the bare operation name. An injected "show" failure therefore hits every
    // window.
    if (std::optional<error> failure =
            app_.record(std::string(operation) + " " + settings_.label, operation)) {
        return *failure;
    }
    return {};
}

status fake_window::unminimize() {
    status s = act("unminimize");
    // Like every setter below, unminimize changes state only when act succeeds.
    if (s) minimized = false;
    return s;
}

status fake_window::show() {
    status s = act("show");
    if (s) visible = true;
    return s;
}

status fake_window::set_focus() {
    status s = act("set_focus");
    if (s) focused = true;
    return s;
}

result<shell::size> fake_window::inner_size() const {
    // Getters are recorded too and can be failed, returning the error instead of the stored field.
    if (status s = act("inner_size"); !s) return s.err();
    return inner;
}

result<shell::point> fake_window::outer_position() const {
    if (status s = act("outer_position"); !s) return s.err();
    return outer;
}

result<bool> fake_window::is_maximized() const {
    if (status s = act("is_maximized"); !s) return s.err();
    return maximized;
}

result<bool> fake_window::is_minimized() const {
    if (status s = act("is_minimized"); !s) return s.err();
    return minimized;
}

result<bool> fake_window::is_visible() const {
    if (status s = act("is_visible"); !s) return s.err();
    return visible;
}

result<bool> fake_window::is_decorated() const {
    if (status s = act("is_decorated"); !s) return s.err();
    return decorated;
}

result<bool> fake_window::is_fullscreen() const {
    if (status s = act("is_fullscreen"); !s) return s.err();
    return fullscreen;
}

std::vector<shell::monitor> fake_window::monitors() const {
    (void)app_.record("monitors " + settings_.label);
    return screens;
}

status fake_window::set_position(shell::point position) {
    status s = act("set_position");
    if (s) outer = position;
    return s;
}

status fake_window::set_size(shell::size extent) {
    status s = act("set_size");
    if (s) inner = extent;
    return s;
}

status fake_window::set_decorations(bool on) {
    status s = act("set_decorations");
    if (s) decorated = on;
    return s;
}

status fake_window::set_fullscreen(bool on) {
    status s = act("set_fullscreen");
    if (s) fullscreen = on;
    return s;
}

status fake_window::maximize() {
    status s = act("maximize");
    if (s) {
        // Maximizing also clears minimized; unminimize does not touch maximized.
        maximized = true;
        minimized = false;
    }
    return s;
}

// ---- fake_application: bookkeeping -----------------------------------------------------------------------

void fake_application::fail(std::string operation, std::string message) {
    std::lock_guard lock(mutex_);
    // A second fail for the same operation replaces the earlier message.
    failures_[std::move(operation)] = std::move(message);
}

void fake_application::clear_failure(std::string_view operation) {
    std::lock_guard lock(mutex_);
    // Clearing an operation that has no failure does nothing.
    if (auto found = failures_.find(operation); found != failures_.end()) failures_.erase(found);
}

std::optional<error> fake_application::failure(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    // Looks up a failure without recording a call.
    if (auto found = failures_.find(operation); found != failures_.end()) return error{found->second};
    return std::nullopt;
}

std::vector<std::string> fake_application::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> fake_application::calls_starting_with(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> matching;
    for (const std::string& call : calls_) {
        // Order is preserved, and the copy is taken under the lock so it stays consistent with
        // concurrent record calls.
        if (call.starts_with(prefix)) matching.push_back(call);
    }
    return matching;
}

std::optional<error> fake_application::record(std::string call, std::string_view operation) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    // Notified under the lock, so a waiter that then destroys the application cannot race this call.
    changed_.notify_all();
    // An empty operation name skips the failure lookup, but the call is still recorded.
    if (auto found = failures_.find(operation); !operation.empty() && found != failures_.end()) {
        return error{found->second};
    }
    return std::nullopt;
}

bool fake_application::wait_for_calls(std::string_view prefix, std::size_t count,
                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate re-counts every matching call on each wake, so calls made before the wait
    // started count too. For example, count 2 with prefix "show " is met by any two calls starting
    // with "show ". The result is false on timeout.
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const std::string& call : calls_) {
            if (call.starts_with(prefix)) ++seen;
        }
        return seen >= count;
    });
}

// ---- fake_application: windows and the UI thread ---------------------------------------------------------

fake_window* fake_application::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    // The raw pointer outlives the lock. It stays valid until close removes the window.
    return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<std::string> fake_application::window_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_)
        labels.push_back(label);
    return labels;
}

void fake_application::close(std::string_view label) {
    // close_requested is raised while the window still exists. An unknown label makes both raise
    // and the lookup return early.
    raise(label, shell::window_event{shell::window_event_kind::close_requested, {}, {}});
    std::unique_ptr<fake_window> closing;
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(label);
        if (found == windows_.end()) return;
        closing = std::move(found->second);
        windows_.erase(found);
    }
    // Destroyed outside the lock: its hooks may hold anything.
}

void fake_application::attach_engine(std::string label, ICoreWebView2Controller* controller,
                                     ICoreWebView2Environment* environment) {
    std::lock_guard lock(mutex_);
    // Replaces any pair attached earlier for the same label.
    engines_[std::move(label)] = {controller, environment};
}

std::size_t fake_application::run_posted() {
    std::size_t ran = 0;
    while (true) {
        posted_step next;
        std::pair<ICoreWebView2Controller*, ICoreWebView2Environment*> engine{nullptr, nullptr};
        {
            std::lock_guard lock(mutex_);
            // Steps are taken one at a time under the lock and run outside it. A step may
            // therefore call back into the application or post more steps, which this same loop
            // then runs.
            if (posted_.empty()) return ran;
            next = std::move(posted_.front());
            posted_.pop_front();
            // With no engine attached for the label, the step receives two null pointers.
            if (auto found = engines_.find(next.label); found != engines_.end()) engine = found->second;
        }
        next.step(engine.first, engine.second);
        ++ran;
    }
}

shell::navigation_answer fake_application::navigate(std::string_view label, std::string_view address) {
    fake_window* const target = window(label);
    // With no such window or no navigation hook, every address is allowed.
    if (target == nullptr || !target->settings().on_navigation) return shell::navigation_answer::allow;
    return target->settings().on_navigation(address);
}

shell::popup_answer fake_application::request_popup(std::string_view label, std::string_view address,
                                                    shell::popup_features features) {
    const std::optional<url::url_record> parsed = url::parse(address);
    fake_window* const target = window(label);
    // An address that does not parse, an unknown window or a missing hook all deny the pop-up.
    if (!parsed || target == nullptr || !target->settings().on_new_window) return shell::popup_answer::deny;
    return target->settings().on_new_window(*parsed, features);
}

void fake_application::raise(std::string_view label, const shell::window_event& event) {
    fake_window* const target = window(label);
    // Events for unknown labels are dropped.
    if (target == nullptr) return;
    shell::tell_window_event(*this, *target, event, plugins_);
}

void fake_application::second_start(std::string_view payload) {
    const vesk::second_start decoded = decode_second_start_payload(payload);
    // reactivation is set only by the single-instance plug-in's initialize step, so without it the
    // payload is decoded and ignored.
    if (reactivation) reactivation(*this, decoded.args, decoded.cwd);
}

status fake_application::start_plugins(std::vector<shell::plugin> plugins) {
    // All plug-ins are kept even if one fails.
    plugins_ = std::move(plugins);
    for (const shell::plugin& plugin : plugins_) {
        (void)record("initialize " + plugin.name);
        if (!plugin.initialize) continue;
        // The first failure stops the loop; later plug-ins are neither recorded nor initialized.
        if (status s = plugin.initialize(*this); !s) return s;
    }
    return {};
}

// Through the shells' own exit step, each plug-in recorded as it is reached.
void fake_application::exit_plugins() {
    // The wrapping works on a copy, so plugins_ keeps the unwrapped exit steps.
    std::vector<shell::plugin> recorded = plugins_;
    for (shell::plugin& plugin : recorded) {
        plugin.exit = [this, name = plugin.name, exit = plugin.exit](shell::application& app) {
            (void)record("exit " + name);
            if (exit) exit(app);
        };
    }
    shell::tell_exit(*this, recorded);
}

// ---- fake_application: shell::application and shell::external_opener ------------------------------------

status fake_application::build_window(shell::window_settings settings) {
    // The label is copied before settings is moved into the window.
    const std::string label = settings.label;
    fake_window* created = nullptr;
    {
        // One lock for the record and the outcome: a test that has seen the call sees its outcome too, and a
        // pop-up worker whose build failed touches the application no more.
        std::lock_guard lock(mutex_);
        calls_.push_back("build_window " + label);
        changed_.notify_all();
        // An injected failure is checked before the duplicate-label check.
        if (auto found = failures_.find("build_window"); found != failures_.end())
            return error{found->second};
        if (windows_.contains(label)) return error{"a window labelled \"" + label + "\" already exists"};
        auto made = std::make_unique<fake_window>(*this, std::move(settings));
        created = made.get();
        windows_.emplace(label, std::move(made));
    }
    // Plug-ins learn of the window outside the lock, so they may call back into the application.
    shell::tell_window_created(*this, *created, plugins_);
    return {};
}

// The step is only queued here and runs on the next run_posted. It is still recorded when it then
// fails.
status fake_application::run_with_engine(std::string_view label, shell::engine_step step) {
    std::lock_guard lock(mutex_);
    calls_.push_back("run_with_engine " + std::string(label));
    changed_.notify_all();
    if (auto found = failures_.find("run_with_engine"); found != failures_.end()) return error{found->second};
    if (!windows_.contains(label)) return error{"no window labelled \"" + std::string(label) + "\""};
    posted_.push_back({std::string(label), std::move(step)});
    return {};
}

shell::window* fake_application::find_window(std::string_view label) {
    return window(label);
}

status fake_application::open(std::string_view address) {
    std::optional<error> failure = record("open " + std::string(address), "open");
    // The on_open hook runs even when a failure is injected, and the failure is still returned.
    if (on_open) on_open(address);
    if (failure) return *failure;
    return {};
}

status fake_application::reveal(std::string_view path) {
    if (std::optional<error> failure = record("reveal " + std::string(path), "reveal")) return *failure;
    return {};
}

shell::window_settings plain_window(std::string label) {
    // Only the label is set; every other setting keeps its default.
    shell::window_settings settings;
    settings.label = std::move(label);
    return settings;
}

shell_double& installed_shell() {
    // A function-local static shared by the whole test process, through which a test supplies the
    // application, a build error or a while_running hook.
    static shell_double installed;
    return installed;
}

}  // namespace vesk::fake

// ---- the shell entry points a real shell provides
// -----------------------------------------------------------

namespace vesk {

std::optional<rgba_image> load_default_window_icon() {
    // The fake shell has no default icon.
    return std::nullopt;
}

}  // namespace vesk

namespace vesk::shell {
namespace {

class fake_instance final : public instance {
  public:
    fake_instance(fake::fake_application& app, std::function<status(application&)> setup)
        : app_(app), setup_(std::move(setup)) {}

    int run() override {
        if (setup_) {
            // A setup failure ends run with whatever report_setup_failure returns, before any
            // posted step runs.
            if (status s = setup_(app_); !s) return report_setup_failure(s.err());
        }
        // Posted steps run both before and after the while_running hook, so steps queued by setup
        // or by the hook are all carried out.
        app_.run_posted();
        if (const auto& while_running = fake::installed_shell().while_running) while_running(app_);
        app_.run_posted();
        // The labels are taken as a snapshot first, because close erases windows from the map.
        for (const std::string& label : app_.window_labels())
            app_.close(label);
        app_.exit_plugins();
        return 0;
    }

  private:
    fake::fake_application& app_;
    std::function<status(application&)> setup_;
};

}  // namespace

// The span's strings are copied into a vector so they outlive the caller's storage. initialize
// static_casts the application to fake_application, so it works only with this fake.
plugin single_instance_plugin(std::span<const std::string> args, reactivation_handler on_second_start) {
    plugin guard;
    guard.name = "single-instance";
    guard.initialize = [args = std::vector<std::string>(args.begin(), args.end()),
                        handler = std::move(on_second_start)](application& app) -> status {
        auto& fake = static_cast<fake::fake_application&>(app);
        fake.reactivation = handler;
        fake.guard_args = args;
        return {};
    };
    return guard;
}

plugin external_opening_plugin() {
    // This plug-in has only a name, so start_plugins and exit_plugins merely record it.
    plugin opener;
    opener.name = "external-opening";
    return opener;
}

// What a real shell shows a person, on standard output, so a test sees when and with what it is called.
void tell_person_of_fatal_stop(std::string_view technical_line) {
    // %.*s with an explicit length is used because a string_view need not end in a null character.
    // The flush makes the line visible even if the process stops right after.
    std::printf("person told: %.*s\n", static_cast<int>(technical_line.size()), technical_line.data());
    std::fflush(stdout);
}

result<std::unique_ptr<instance>> build_shell(builtin_settings settings, builder assembly) {
    fake::shell_double& installed = fake::installed_shell();
    // A build error installed by the test is checked first, then a missing application.
    if (installed.build_error) return error{*installed.build_error};
    if (installed.app == nullptr) return error{"the test installed no application"};
    installed.settings = std::move(settings);
    // A plug-in failure is returned as the build error, and no instance is made. The instance
    // refers to the installed application, which must outlive it.
    if (status s = installed.app->start_plugins(std::move(assembly.plugins)); !s) return s.err();
    return std::unique_ptr<instance>(
        std::make_unique<fake_instance>(*installed.app, std::move(assembly.setup)));
}

}  // namespace vesk::shell
