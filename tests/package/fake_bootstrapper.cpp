// Stands in for the runtime's bootstrapper in the installer tests: records its command line in
// "bootstrapper-ran.txt" beside itself and, like the real one run without elevation, installs a runtime for
// the current user: a version folder holding the embedded-browser library (an empty file here) under
// "runtime" beside itself, recorded in the runtime's per-user client-state key. With a file named "fail"
// beside it, it installs nothing, as a bootstrapper that could not install would.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t runtime_state_key[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool write_file(const std::wstring& path, const std::wstring& text) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
                              nullptr) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

int wmain() {
    const std::wstring folder = own_folder();
    if (!write_file(folder + L"bootstrapper-ran.txt", GetCommandLineW())) return 1;
    if (GetFileAttributesW((folder + L"fail").c_str()) != INVALID_FILE_ATTRIBUTES) return 1;

    const std::wstring version_folder = folder + L"runtime\\120.0.2210.91";
    for (const wchar_t* part : {L"runtime", L"runtime\\120.0.2210.91", L"runtime\\120.0.2210.91\\EBWebView",
                                L"runtime\\120.0.2210.91\\EBWebView\\x64"})
        CreateDirectoryW((folder + part).c_str(), nullptr);
    if (!write_file(version_folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", L"")) return 1;

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, runtime_state_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const LONG set =
        RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(version_folder.c_str()),
                       static_cast<DWORD>((version_folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}
