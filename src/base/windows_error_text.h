// The system's own text for a Windows error code, as UTF-8. std::system_category().message() gives it in
// the ANSI code page, which garbles every non-ASCII letter of a localised system in a UTF-8 program.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <string_view>

namespace vesk {

// Without its closing line break and full stop; empty when the system has no text for the code.
inline std::string windows_error_text(DWORD code) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring_view text;
    if (length > 0 && message != nullptr) text = std::wstring_view(message, length);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.remove_suffix(1);
    }
    std::string out;
    if (!text.empty()) {
        const int size = static_cast<int>(text.size());
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            out.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
        }
    }
    if (message != nullptr) LocalFree(message);
    return out;
}

}  // namespace vesk

#endif  // _WIN32
