// The one routine that builds every application window: the main window (no address) and each secondary
// window (the pop-up's address). Whether an address is given is the only difference it looks at.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// Fixed look of every window.
inline constexpr shell::logical_size main_window_size{1280, 800};
inline constexpr shell::logical_size secondary_window_size{1100, 780};
inline constexpr shell::logical_size minimum_window_size{800, 560};
inline constexpr shell::rgba window_background{245, 245, 247, 255};  // the local page's own background

// The settings of the window the factory asks the shell for: the local "index.html", 1280 by 800, centred and
// maximised without an address; the address itself, 1100 by 780 at the system's default place with one. Both
// titled with the product name, at least 800 by 560, on #F5F5F7, without the shell's drag-and-drop handling,
// with the navigation policy, the pop-up policy and the download handler attached.
shell::window_settings app_window_settings(shell::application& app, std::string label,
                                           const std::optional<url::url_record>& address);

// Callable from any thread; the shell carries the creation over to its UI thread. Builds the window, then
// asks the shell to run the engine configuration step with the window's engine (with the start navigation
// exactly for the main window). Returns the shell's error when the window cannot be built (nothing else is
// then attached) or when the step cannot be handed over (the window stays open, its engine unconfigured).
// Keeps no reference to the window.
status build_app_window(shell::application& app, std::string label, std::optional<url::url_record> address);

}  // namespace vesk
