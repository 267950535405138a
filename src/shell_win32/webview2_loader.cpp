#include "shell_win32/webview2_loader.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "base/windows_error_text.h"
#include "engine/com_callback.h"
#include "engine/wide_string.h"

namespace vesk::win32 {

error engine_error(std::string_view what, HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(code));
    std::string text(what);
    text += " (";
    text += hex;
    const std::string message = windows_error_text(static_cast<DWORD>(code));
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    text += ")";
    return error{std::move(text)};
}

namespace {

// A value of a registry key as text; nothing when the key or a string value is missing.
std::optional<std::wstring> registry_text(const runtime_registration& place, const wchar_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(place.hive, place.key, 0, KEY_QUERY_VALUE | place.view, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::wstring> text;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes >= sizeof(wchar_t)) {
        std::wstring read(bytes / sizeof(wchar_t), L'\0');
        if (RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, read.data(), &bytes) == ERROR_SUCCESS) {
            read.resize(wcsnlen(read.c_str(), read.size()));
            text = std::move(read);
        }
    }
    RegCloseKey(key);
    return text;
}

// A version folder's name as the updater writes it: four dot-separated numbers, not all zero (0.0.0.0 marks
// a product that is registered but not installed).
bool installed_version(std::wstring_view name) {
    int parts = 0;
    bool digits = false;
    bool nonzero = false;
    for (const wchar_t c : name) {
        if (c == L'.') {
            if (!digits) return false;
            ++parts;
            digits = false;
        } else if (c >= L'0' && c <= L'9') {
            digits = true;
            nonzero = nonzero || c != L'0';
        } else {
            return false;
        }
    }
    return digits && parts == 3 && nonzero;
}

// The engine's environment entry, found once and kept: the environment's objects live in code of the module
// it came from.
struct environment_entry {
    runtime_entry_fn runtime = nullptr;                   // the installed runtime's own entry
    create_environment_with_options_fn loader = nullptr;  // or WebView2Loader.dll's
};

result<environment_entry> find_entry() {
    // A recorded runtime whose library does not load is reported if nothing else works either.
    std::optional<error> runtime_failure;
    if (const auto library = find_installed_runtime(runtime_registrations)) {
        // Its dependencies come from its own folder and System32, never from the current folder or PATH.
        const HMODULE module = LoadLibraryExW(
            library->c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            runtime_failure = engine_error(
                "the WebView2 runtime (" + wide_to_utf8(library->wstring()) + ") cannot be loaded",
                HRESULT_FROM_WIN32(GetLastError()));
        } else if (const auto entry = reinterpret_cast<runtime_entry_fn>(
                       reinterpret_cast<void*>(GetProcAddress(module, runtime_entry_name)))) {
            return environment_entry{entry, nullptr};
        } else {
            runtime_failure = error{"the WebView2 runtime (" + wide_to_utf8(library->wstring()) +
                                    ") has no " + runtime_entry_name};
            FreeLibrary(module);
        }
    }
    // Only the executable's own folder and System32: a loader planted in the current folder (a Downloads
    // folder the program was started from) or on PATH is never loaded.
    if (const HMODULE loader =
            LoadLibraryExW(webview2_loader_name, nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (const auto entry = reinterpret_cast<create_environment_with_options_fn>(reinterpret_cast<void*>(
                GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")))) {
            return environment_entry{nullptr, entry};
        }
        FreeLibrary(loader);
        if (!runtime_failure)
            return error{"the WebView2 loader has no CreateCoreWebView2EnvironmentWithOptions"};
    }
    if (runtime_failure) return *runtime_failure;
    return error{"the WebView2 runtime is missing: install the Evergreen WebView2 runtime"};
}

}  // namespace

std::optional<std::filesystem::path> find_installed_runtime(std::span<const runtime_registration> places) {
    for (const runtime_registration& place : places) {
        const std::optional<std::wstring> folder = registry_text(place, runtime_folder_value);
        if (!folder || folder->empty()) continue;
        std::wstring_view trimmed(*folder);
        while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/'))
            trimmed.remove_suffix(1);
        const std::size_t separator = trimmed.find_last_of(L"\\/");
        if (separator == std::wstring_view::npos || !installed_version(trimmed.substr(separator + 1)))
            continue;
        std::filesystem::path library(std::wstring(trimmed) + L'\\' + runtime_library);
        // Only a full path: a relative one would be looked up from wherever the program was started.
        if (!library.is_absolute()) continue;
        const DWORD attributes = GetFileAttributesW(library.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        return library;
    }
    return std::nullopt;
}

status create_environment(const std::filesystem::path& data_folder, environment_ready ready) {
    static std::optional<environment_entry> found;
    if (!found) {
        result<environment_entry> entry = find_entry();
        if (!entry) return entry.err();
        found = *entry;
    }
    auto handler = make_com_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [ready = std::move(ready)](HRESULT outcome, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(outcome) || environment == nullptr) {
                ready(engine_error("the WebView2 environment cannot be created",
                                   FAILED(outcome) ? outcome : E_POINTER));
            } else {
                environment->AddRef();
                ready(com_ptr<ICoreWebView2Environment>::adopt(environment));
            }
            return S_OK;
        });
    if (!handler) return error{"out of memory"};
    const std::wstring folder = data_folder.wstring();
    const PCWSTR data = folder.empty() ? nullptr : folder.c_str();
    const HRESULT started = found->runtime != nullptr
                                ? found->runtime(true, installed_runtime, data, nullptr, handler.get())
                                : found->loader(nullptr, data, nullptr, handler.get());
    if (FAILED(started)) return engine_error("the WebView2 runtime cannot be started", started);
    return {};
}

}  // namespace vesk::win32
