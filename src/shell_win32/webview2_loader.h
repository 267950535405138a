// The engine's environment for the run: WebView2Loader.dll is loaded at run time and asked for an environment
// over the installed runtime, with the program's data folder and no options. Without the loader, or without a
// runtime, the first window cannot be built.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk::win32 {

inline constexpr const wchar_t* webview2_loader_name = L"WebView2Loader.dll";

// The text of a failed engine call: what failed, the HRESULT in hex and the system's message for it.
error engine_error(std::string_view what, HRESULT code);

using environment_ready = std::function<void(result<com_ptr<ICoreWebView2Environment>> environment)>;

// Starts creating the environment. Fails at once when the loader cannot be loaded, lacks its entry point, or
// refuses the request (no runtime installed); otherwise `ready` is called later on this thread's message
// loop, with the environment or the engine's error.
status create_environment(const std::filesystem::path& data_folder, environment_ready ready);

}  // namespace vesk::win32
