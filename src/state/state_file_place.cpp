/*
 * Finds the user's roaming settings folder and builds the state folder and file paths under it. On
 * Windows this is a known-folder query; elsewhere it comes from environment variables.
 * default_state_folder passes the platform lookup through state_folder_in, and state_file_in adds
 * the file name to whatever folder it is given.
 */
#include "state/state_file_place.h"

#include "startup/identity.h"

#ifdef _WIN32
// windows.h first: the shell headers depend on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cstdlib>
#endif

namespace vesk::state {
namespace {

#ifdef _WIN32

result<std::filesystem::path> roaming_folder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
    if (FAILED(hr)) {
        // The path is freed on failure too, because the shell call may still hand back an
        // allocation; CoTaskMemFree accepts null.
        CoTaskMemFree(path);
        return error{"the roaming application-data folder is unknown"};
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

#else

// A relative $XDG_CONFIG_HOME is invalid and ignored, as the XDG base-directory rules ask.
result<std::filesystem::path> roaming_folder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return std::filesystem::path(config);
    }
    // This is reached when XDG_CONFIG_HOME is unset, empty or relative.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return error{"neither XDG_CONFIG_HOME nor HOME names an absolute folder"};
}

#endif

}  // namespace

std::filesystem::path state_folder_in(const std::filesystem::path& roaming) {
    return roaming / std::string(identity::application_identifier);
}

std::filesystem::path state_file_in(const std::filesystem::path& folder) {
    return folder / std::string(state_file_name);
}

result<std::filesystem::path> default_state_folder() {
    auto roaming = roaming_folder();
    if (!roaming) return roaming.err();
    return state_folder_in(*roaming);
}

}  // namespace vesk::state
