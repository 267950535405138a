#include "shell_win32/system_open.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "base/windows_error_text.h"
#include "engine/wide_string.h"

namespace vesk::win32 {
namespace {

error system_error(std::string_view what, DWORD code) {
    const std::string text = windows_error_text(code);
    return error{std::string(what) + ": " + (text.empty() ? "error " + std::to_string(code) : text)};
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The scheme as an address parser reads it: the text before the first ":" when that text is a letter followed
// by letters, digits, "+", "-" or ".". Empty when there is none.
std::string scheme_of(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = ascii_lower(address[i]);
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
        scheme.push_back(c);
    }
    return scheme;
}

}  // namespace

result<std::wstring> address_for_default_handler(std::string_view address) {
    const std::string scheme = scheme_of(address);
    if (scheme.empty()) return error{"not an address with a scheme"};
    if (scheme == "file") return error{"file: addresses are not handed to the system"};
    if (scheme.size() == 1) return error{"a one-letter scheme is a drive letter to the system"};
    if (address.find('\0') != std::string_view::npos) return error{"address contains a zero byte"};
    return utf8_to_wide(address);
}

status start_default_handler(const std::wstring& file) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // A handler that is missing or fails is a silent failure here, never a modal error box of the system's.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return system_error("ShellExecuteExW failed", GetLastError());
    return {};
}

status open_with_default_handler(std::string_view address) {
    result<std::wstring> file = address_for_default_handler(address);
    if (!file) return file.err();
    return start_default_handler(*file);
}

result<std::wstring> existing_full_path(std::string_view path) {
    // A zero byte would cut the path short and show some other file.
    if (path.empty() || path.find('\0') != std::string_view::npos) return error{"path doesn't exist"};
    const std::wstring wide = utf8_to_wide(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return system_error("GetFullPathNameW failed", GetLastError());
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return system_error("GetFullPathNameW failed", GetLastError());
    full.resize(length);
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return error{"path doesn't exist"};
    return full;
}

status show_selected_in_folder(const std::wstring& full) {
    const HRESULT com = CoInitialize(nullptr);
    status outcome;
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(full.c_str())) {
        const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        if (FAILED(shown))
            outcome = system_error("SHOpenFolderAndSelectItems failed", static_cast<DWORD>(shown));
        ILFree(item);
    } else {
        outcome = error{"path doesn't exist"};
    }
    // Balanced with our own CoInitialize only: a thread whose COM was set up otherwise keeps it.
    if (SUCCEEDED(com)) CoUninitialize();
    return outcome;
}

status reveal_in_file_manager(std::string_view path) {
    result<std::wstring> full = existing_full_path(path);
    if (!full) return full.err();
    return show_selected_in_folder(*full);
}

}  // namespace vesk::win32
