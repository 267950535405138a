// Handing addresses and files to Windows: an address goes to the handler the user has chosen for its scheme
// (the default browser for web addresses), a file is shown selected in the file manager.
#pragma once

#include <string_view>

#include "base/result.h"

namespace vesk::win32 {

// ShellExecuteExW with the default verb; returns without waiting for the program it starts. Refuses text that
// ShellExecuteExW would take for a local path rather than an address: the scheme "file" (whose handler runs
// or opens whatever lies at the path) and a one-letter scheme (a drive letter to ShellExecuteExW).
status open_with_default_handler(std::string_view address);

// Opens the folder that holds `path` in the file manager with the file selected. Fails with
// "path doesn't exist" when nothing is at that path.
status reveal_in_file_manager(std::string_view path);

}  // namespace vesk::win32
