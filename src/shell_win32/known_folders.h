// The per-user folders of the Windows shell: the local and the roaming application-data folders.
#pragma once

#include <windows.h>

#include <filesystem>

#include "base/result.h"

namespace vesk::win32 {

// SHGetKnownFolderPath of FOLDERID_LocalAppData or FOLDERID_RoamingAppData.
result<std::filesystem::path> local_app_data();
result<std::filesystem::path> roaming_app_data();

}  // namespace vesk::win32
