// How start-up reaches the platform's window shell. Each shell (GTK, Win32, the unit tests' double) defines
// build_shell; start-up is written once against it.
#pragma once

#include <memory>

#include "base/result.h"
#include "startup/builtin_settings.h"
#include "startup/window_shell.h"

namespace vesk::shell {

class instance {
  public:
    virtual ~instance() = default;
    // Runs the event loop on the calling thread until the last window has closed and the plug-ins' exit work
    // is done, or the set-up step failed. Returns the process exit status.
    virtual int run() = 0;
};

// Builds the shell: takes over the settings, initialises the plug-ins in registration order. A failure is
// reported to the user by start-up as "error al iniciar la app: " + the error's message.
result<std::unique_ptr<instance>> build_shell(builtin_settings settings, builder assembly);

}  // namespace vesk::shell
