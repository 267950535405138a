#include "shell_win32/webview2_loader.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "base/windows_error_text.h"
#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "shell_win32/runtime_overrides.h"
#include "startup/fatal_notice.h"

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

// The engine's environment entry. The module it lives in is never unloaded: the environment's objects live
// in its code.
struct environment_entry {
    runtime_entry_fn runtime = nullptr;                   // a runtime's own entry
    int runtime_kind = installed_runtime;                 // and what kind of runtime it is
    create_environment_with_options_fn loader = nullptr;  // or WebView2Loader.dll's
};

std::filesystem::path program_folder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) return {};
    return std::filesystem::path(path).parent_path();
}

// A runtime's embedded-browser library, loaded by full path; its dependencies come from its own folder and
// System32, never from the current folder or PATH.
result<runtime_entry_fn> load_runtime(const std::filesystem::path& library) {
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return engine_error("the WebView2 runtime (" + wide_to_utf8(library.wstring()) + ") cannot be loaded",
                            HRESULT_FROM_WIN32(GetLastError()));
    }
    if (const auto entry = reinterpret_cast<runtime_entry_fn>(
            reinterpret_cast<void*>(GetProcAddress(module, runtime_entry_name)))) {
        return entry;
    }
    FreeLibrary(module);
    return error{"the WebView2 runtime (" + wide_to_utf8(library.wstring()) + ") has no " +
                 runtime_entry_name};
}

// Looked up afresh for every environment: a runtime updated since the last one (its old version folder
// perhaps removed) is found where it is now.
result<environment_entry> find_entry() {
    const runtime_overrides overrides = read_runtime_overrides(this_process_sources());
    // A fixed-version runtime set for the machine is the only one used, whatever the channels say.
    if (overrides.browser_folder) {
        result<std::filesystem::path> library =
            fixed_runtime_library(*overrides.browser_folder, program_folder());
        if (!library) return library.err();
        const DWORD attributes = GetFileAttributesW(library->c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return error{"the WebView2 runtime set for this machine is missing: " +
                         wide_to_utf8(library->wstring()) + " does not exist"};
        }
        result<runtime_entry_fn> entry = load_runtime(*library);
        if (!entry) return entry.err();
        return environment_entry{*entry, fixed_version_runtime, nullptr};
    }
    // This program finds the WebView2 Runtime (the stable channel) itself; the preview channels are left to
    // a WebView2Loader.dll beside it, which reads the same settings.
    const bool stable_allowed = std::find(overrides.channels.begin(), overrides.channels.end(),
                                          release_channel::stable) != overrides.channels.end();
    // A recorded runtime whose library does not load is reported if nothing else works either.
    std::optional<error> runtime_failure;
    if (stable_allowed) {
        if (const auto library = find_installed_runtime(runtime_registrations)) {
            result<runtime_entry_fn> entry = load_runtime(*library);
            if (entry) return environment_entry{*entry, installed_runtime, nullptr};
            runtime_failure = entry.err();
        }
    }
    // Only the executable's own folder and System32: a loader planted in the current folder (a Downloads
    // folder the program was started from) or on PATH is never loaded.
    if (const HMODULE loader =
            LoadLibraryExW(webview2_loader_name, nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (const auto entry = reinterpret_cast<create_environment_with_options_fn>(reinterpret_cast<void*>(
                GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")))) {
            return environment_entry{nullptr, installed_runtime, entry};
        }
        FreeLibrary(loader);
        if (!runtime_failure)
            return error{"the WebView2 loader has no CreateCoreWebView2EnvironmentWithOptions"};
    }
    if (runtime_failure) return *runtime_failure;
    if (!stable_allowed) {
        return error{
            "the WebView2 release channels allowed on this machine leave out the WebView2 Runtime, and "
            "no WebView2Loader.dll is beside the program to find the others"};
    }
    return error{std::string(runtime_missing_reason)};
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
    const result<environment_entry> found = find_entry();
    if (!found) return found.err();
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
                                ? found->runtime(true, found->runtime_kind, data, nullptr, handler.get())
                                : found->loader(nullptr, data, nullptr, handler.get());
    if (FAILED(started)) return engine_error("the WebView2 runtime cannot be started", started);
    return {};
}

}  // namespace vesk::win32
