// The window-state store as a plug-in of the window shell: its file in the per-user roaming folder, all six
// kinds of window state, and only the window labelled "main" restored and tracked.
#pragma once

#include "startup/window_shell.h"

namespace vesk {

shell::plugin window_state_plugin();

}  // namespace vesk
