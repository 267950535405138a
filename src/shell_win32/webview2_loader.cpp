#include "shell_win32/webview2_loader.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/com_callback.h"
#include "engine/wide_string.h"

namespace vesk::win32 {
namespace {

std::string system_message(DWORD code) {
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
    std::string out = wide_to_utf8(text);
    if (message != nullptr) LocalFree(message);
    return out;
}

}  // namespace

error engine_error(std::string_view what, HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(code));
    std::string text(what);
    text += " (";
    text += hex;
    const std::string message = system_message(static_cast<DWORD>(code));
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    text += ")";
    return error{std::move(text)};
}

status create_environment(const std::filesystem::path& data_folder, environment_ready ready) {
    // Loaded once and kept: the environment's objects live in code of this module's loading.
    static HMODULE loader = LoadLibraryW(webview2_loader_name);
    if (loader == nullptr) {
        return engine_error("the WebView2 loader (WebView2Loader.dll) cannot be loaded",
                            HRESULT_FROM_WIN32(GetLastError()));
    }
    const auto create = reinterpret_cast<create_environment_with_options_fn>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr) {
        return error{"the WebView2 loader has no CreateCoreWebView2EnvironmentWithOptions"};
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
    const HRESULT started =
        create(nullptr, folder.empty() ? nullptr : folder.c_str(), nullptr, handler.get());
    if (FAILED(started)) return engine_error("the WebView2 runtime cannot be started", started);
    return {};
}

}  // namespace vesk::win32
