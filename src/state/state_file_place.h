// Where the window-state file lives: ".window-state.json" in the folder named after the application
// identifier inside the user's roaming settings folder (the RoamingAppData known folder on Windows,
// $XDG_CONFIG_HOME or
// ~/.config elsewhere).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vesk::state {

inline constexpr std::string_view state_file_name = ".window-state.json";

// The user's roaming settings folder with the application identifier appended; an error when the platform
// names no such folder for this user.
result<std::filesystem::path> default_state_folder();

// `roaming` with the application identifier appended.
std::filesystem::path state_folder_in(const std::filesystem::path& roaming);

std::filesystem::path state_file_in(const std::filesystem::path& folder);

}  // namespace vesk::state
