// What the running instance does when a later start of the program forwards itself: bring the main window
// back to the front.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "startup/window_shell.h"

namespace vesk {

// UI thread. Looks up the window "main"; when there is one, unminimises, shows and focuses it, each step
// tried even when the one before failed. The later start's arguments and working directory are not used.
// Nothing happens when the main window has been closed while secondary windows stay open.
void reactivate_main_window(shell::application& app, std::span<const std::string> args, std::string_view cwd);

}  // namespace vesk
