// The shell's side of the plug-in protocol, the same in every shell: each step reaches the plug-ins in
// registration order, except the exit, which reaches them in the reverse order; initialisation stops at the
// first plug-in that fails.
#pragma once

#include <vector>

#include "base/result.h"
#include "startup/window_shell.h"

namespace vesk::shell {

// The error names the plug-in that failed; the plug-ins after it are not initialised.
status initialize_plugins(application& app, const std::vector<plugin>& plugins);
void tell_window_created(application& app, window& created, const std::vector<plugin>& plugins);
void tell_window_event(application& app, window& target, const window_event& event,
                       const std::vector<plugin>& plugins);
void tell_exit(application& app, const std::vector<plugin>& plugins);

}  // namespace vesk::shell
