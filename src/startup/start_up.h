// The program's entry: builds the built-in settings on a thread with a large stack, assembles the window
// shell with its plug-ins and the set-up step, and runs the shell's event loop.
//
// Exit statuses: 0 at a normal end (the last window closed; a later start forwarded to the running instance
// also ends with 0, inside the single-instance guard). 101 for every fatal stop, each with one line on
// standard error and nothing else ever printed:
//   "unable to create thread with 8MiB stack: <system error>"  the settings thread cannot be created
//   "error al construir los ajustes: <error>"                   building the settings failed
//   "error al iniciar la app: <error>"                          the shell cannot be built
//   "Failed to setup app: <error>"                              the set-up step (the main window) failed; the
//                                                               shell prints it through report_setup_failure
//                                                               and its run() returns 101 as well
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "startup/builtin_settings.h"

namespace vesk {

inline constexpr int exit_normal = 0;
inline constexpr int exit_fatal = 101;
inline constexpr std::size_t settings_stack_bytes = std::size_t{8} * 1024 * 1024;

// What start-up runs. start_program fills it with the built-in values; tests replace a piece to reach a
// failure path the built-in values never take.
struct start_up_plan {
    std::vector<std::string> args;  // the program path first; only forwarded by a later start
    std::size_t settings_stack = settings_stack_bytes;
    std::function<result<builtin_settings>()> build_settings = build_builtin_settings;
};

int start_up(start_up_plan plan);

// Called by each shell's real main with its arguments; returns the process exit status.
int start_program(int argc, char** argv);

}  // namespace vesk
