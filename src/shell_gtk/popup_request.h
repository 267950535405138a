// Pop-up requests reach the window's new-window hook on the UI thread after the engine's own "create"
// callback has returned: that callback must answer at once, and the hook may start threads or hand the
// address to the system.
#pragma once

#include <string>
#include <string_view>

#include "startup/window_shell.h"

namespace vesk::shell_gtk {

class gtk_shell;

// Queues the request of the window `label` for `address`. The engine has already been told to open nothing;
// an address that does not parse is dropped without asking the hook. The hook's answers allow and new_window
// cannot hand a window back to the engine any more, so they open nothing either (the program only denies).
void post_popup_request(gtk_shell& shell, std::string label, std::string address,
                        shell::request_origin origin);

}  // namespace vesk::shell_gtk
