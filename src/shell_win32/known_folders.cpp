/*
 * Resolves the per-user local and roaming application-data folders through the shell's
 * known-folder lookup. A failed lookup or an empty path becomes an error that names the folder.
 */
#include "shell_win32/known_folders.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace vesk::win32 {
namespace {

result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, const char* name) {
    PWSTR text = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, 0, nullptr, &text);
    std::filesystem::path folder;
    if (SUCCEEDED(found) && text != nullptr) folder = std::filesystem::path(text);
    // Runs before either return, so the shell's buffer is released whether or not the lookup
    // succeeded; a null pointer here does nothing.
    CoTaskMemFree(text);
    if (FAILED(found) || folder.empty()) return error{std::string("the folder ") + name + " is not known"};
    return folder;
}

}  // namespace

result<std::filesystem::path> local_app_data() {
    return known_folder(FOLDERID_LocalAppData, "LocalAppData");
}

result<std::filesystem::path> roaming_app_data() {
    return known_folder(FOLDERID_RoamingAppData, "RoamingAppData");
}

}  // namespace vesk::win32
