// Stands in for the runtime's bootstrapper in the installer tests: records its command line in
// "bootstrapper-ran.txt" beside itself and, like the real one run without elevation, registers the runtime
// for the current user (a "pv" version under the runtime's per-user client key). With a file named "fail"
// beside it, it registers nothing, as a bootstrapper that could not install would.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t runtime_client_key[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t installed_version[] = L"120.0.2210.91";

std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

}  // namespace

int wmain() {
    const std::wstring folder = own_folder();
    const HANDLE record = CreateFileW((folder + L"bootstrapper-ran.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) return 1;
    const std::wstring line = GetCommandLineW();
    DWORD written = 0;
    WriteFile(record, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(record);
    if (GetFileAttributesW((folder + L"fail").c_str()) != INVALID_FILE_ATTRIBUTES) return 1;

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, runtime_client_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const LONG set = RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(installed_version),
                                    sizeof(installed_version));
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}
