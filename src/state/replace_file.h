// Writes a whole file so that a crash or a power cut at any moment leaves either the old file or the new one,
// never a truncated mix: the bytes go to a new file beside the old one, reach the disk, and the new file then
// takes the old one's name in one step. The folder is created first, with any missing parents.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vesk::state {

status replace_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vesk::state
