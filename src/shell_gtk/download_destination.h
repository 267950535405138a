// Where a download goes: the user's download folder, under a name no file has yet. A download never replaces
// or removes a file that is already there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vesk::shell_gtk {

// The user's download folder (XDG), or the home folder when none is configured.
std::filesystem::path download_folder();

// The suggested name reduced to a plain file name: no folders, no "." or "..", never empty.
std::string safe_file_name(std::string_view suggested);

// Creates, exclusively, the first free file among "name.ext", "name (1).ext", "name (2).ext", ... in folder
// and returns its path. The empty file holds the name until the download writes it, so nothing else can take
// it in between. Fails when the folder cannot be written or no free name is left.
result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                    std::string_view name);

}  // namespace vesk::shell_gtk
