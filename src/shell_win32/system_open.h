// Handing addresses and files to Windows: an address goes to the handler the user has chosen for its scheme
// (the default browser for web addresses), a file is shown selected in the file manager.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vesk::win32 {

// Each operation in two halves: the decision, which checks the text and may run anywhere at once, and the
// act, which starts the system's handler or file manager (and may show its UI), for the UI thread's queue.

// The address as ShellExecuteExW is given it, or why it is refused (see open_with_default_handler).
result<std::wstring> address_for_default_handler(std::string_view address);
// ShellExecuteExW with the default verb and no error boxes of its own.
status start_default_handler(const std::wstring& address);

// The absolute path of what is at `path`; "path doesn't exist" when nothing is.
result<std::wstring> existing_full_path(std::string_view path);
// The file manager on the folder of `full_path`, the file selected.
status show_selected_in_folder(const std::wstring& full_path);

// ShellExecuteExW with the default verb; returns without waiting for the program it starts. Refuses text that
// ShellExecuteExW would take for a local path rather than an address: the scheme "file" (whose handler runs
// or opens whatever lies at the path) and a one-letter scheme (a drive letter to ShellExecuteExW).
status open_with_default_handler(std::string_view address);

// Opens the folder that holds `path` in the file manager with the file selected. Fails with
// "path doesn't exist" when nothing is at that path.
status reveal_in_file_manager(std::string_view path);

}  // namespace vesk::win32
