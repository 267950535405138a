#include "startup/start_up.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "startup/reactivation.h"
#include "startup/shell_entry.h"
#include "startup/sized_stack_thread.h"
#include "startup/window_state_plugin.h"
#include "windows/popup_policy.h"
#include "windows/window_factory.h"

namespace vesk {
namespace {

// The line of this run's fatal stop, for the person who may not see standard error.
std::string& fatal_line() {
    static std::string line;
    return line;
}

// One line on standard error; the only output the program ever writes.
int stop(std::string_view prefix, std::string_view detail) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(prefix.size()), prefix.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    fatal_line() = std::string(prefix) + ": " + std::string(detail);
    return exit_fatal;
}

status open_main_window(shell::application& app) {
    return build_app_window(app, "main", std::nullopt);
}

}  // namespace

int shell::report_setup_failure(const error& failure) {
    return stop("Failed to setup app", failure.message);
}

namespace {

int run_start_up(start_up_plan plan) {
    // The settings are built on their own thread, for its large stack; this thread only waits.
    std::optional<result<builtin_settings>> built;
    const status started = run_on_sized_stack(plan.settings_stack, [&built, &plan] {
        try {
            built.emplace(plan.build_settings());
        } catch (const std::bad_alloc&) {
            // Would otherwise end the process from the settings thread with no word of why.
            built.emplace(error{"out of memory"});
        }
    });
    if (!started) return stop("unable to create thread with 8MiB stack", started.err().message);
    if (!built) return stop("error al construir los ajustes", "the settings thread produced nothing");
    if (!*built) return stop("error al construir los ajustes", built->err().message);

    shell::builder assembly;
    // The guard comes first, so a later start is forwarded before anything else is set up.
    assembly.plugins.push_back(shell::single_instance_plugin(plan.args, reactivate_main_window));
    assembly.plugins.push_back(window_state_plugin());
    assembly.plugins.push_back(shell::external_opening_plugin());
    assembly.setup = open_main_window;

    result<std::unique_ptr<shell::instance>> shell =
        shell::build_shell(std::move(**built), std::move(assembly));
    if (!shell) return stop("error al iniciar la app", shell.err().message);
    const int code = (*shell)->run();
    await_popup_workers();
    return code;
}

}  // namespace

int start_up(start_up_plan plan) {
    fatal_line().clear();
    const int code = run_start_up(std::move(plan));
    // After the event loop: what the shell shows runs on its own, never inside another loop.
    if (code == exit_fatal && !fatal_line().empty()) shell::tell_person_of_fatal_stop(fatal_line());
    return code;
}

int start_program(int argc, char** argv) {
    start_up_plan plan;
    for (int i = 0; i < argc; ++i)
        plan.args.emplace_back(argv[i]);
    return start_up(std::move(plan));
}

}  // namespace vesk
