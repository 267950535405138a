#include "shell_win32/webview2_loader.h"

#include <cstdio>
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
