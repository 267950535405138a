// How start-up reaches the platform's window shell. Each shell (GTK, Win32, the unit tests' double) defines
// build_shell; start-up is written once against it.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "startup/builtin_settings.h"
#include "startup/window_shell.h"

namespace vesk::shell {

class instance {
  public:
    virtual ~instance() = default;
    // Runs the event loop on the calling thread until the last window has closed and the plug-ins' exit work
    // is done, or the set-up step failed. Returns the process exit status: 0 at a normal end; when the set-up
    // step fails, the shell closes what it has opened and returns report_setup_failure(error), which writes
    // "Failed to setup app: " + the error's message to standard error and gives 101.
    virtual int run() = 0;
};

// Defined by start-up, called by a shell whose set-up step failed: writes the fatal message and returns the
// exit status for run().
int report_setup_failure(const error& failure);

// Provided by each shell, called by start-up once a fatal stop's line is on standard error and the shell's
// event loop (if it ran) has ended: when nobody can be reading standard error, shows the person a notice
// (startup/fatal_notice.h) and returns once it is closed; otherwise returns at once.
void tell_person_of_fatal_stop(std::string_view technical_line);

// The running instance's answer to a later start that forwarded itself: the later start's arguments (program
// path first) and its working directory. Runs on the UI thread.
using reactivation_handler =
    std::function<void(application& app, std::span<const std::string> args, std::string_view cwd)>;

// Provided by each shell: the single-instance guard. In a first instance it prepares to receive later starts
// and calls `on_second_start` for each; in a later start it forwards `args` (this process's arguments,
// program path first; a shell may read them from the system instead) with its working directory to the
// running instance, in the payload of startup/second_start_payload.h, and ends the process with status 0 from
// its initialize.
plugin single_instance_plugin(std::span<const std::string> args, reactivation_handler on_second_start);

// Provided by each shell: the external-opening plug-in, the facility behind application::opener(). It adds no
// script to pages.
plugin external_opening_plugin();

// Builds the shell: takes over the settings, initialises the plug-ins in registration order. A failure is
// reported to the user by start-up as "error al iniciar la app: " + the error's message.
result<std::unique_ptr<instance>> build_shell(builtin_settings settings, builder assembly);

}  // namespace vesk::shell
