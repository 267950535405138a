// Hands addresses and files to the desktop: the default handler of an address's scheme through GIO, and the
// file manager's ShowItems call on the session bus (the containing folder when no file manager answers it).
#pragma once

#include <string>
#include <string_view>

#include "startup/window_shell.h"

namespace vesk::shell_gtk {

shell::external_opener& gio_opener();

// The file URIs and the folder the reveal of `absolute_path` asks for, exposed for the tests.
std::string file_uri(std::string_view absolute_path);

}  // namespace vesk::shell_gtk
