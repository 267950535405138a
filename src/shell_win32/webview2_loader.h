// The engine's environment for the run. The program finds the installed Evergreen WebView2 runtime itself,
// where the runtime's installer records it in the registry, and creates the environment through the runtime's
// own embedded-browser library; no DLL has to ship beside the executable. A WebView2Loader.dll beside the
// executable is the fallback. Without either, the first window cannot be built.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "base/result.h"
#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk::win32 {

inline constexpr const wchar_t* webview2_loader_name = L"WebView2Loader.dll";

// The key the runtime's updater keeps for the Evergreen runtime's product; its EBWebView value names the
// folder of the installed version (<install folder>\<version>).
inline constexpr const wchar_t* runtime_client_state_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* runtime_folder_value = L"EBWebView";

// The runtime's embedded-browser library inside the version folder, for this program's architecture.
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr const wchar_t* runtime_library = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr const wchar_t* runtime_library = L"EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr const wchar_t* runtime_library = L"EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#else
#error "no WebView2 runtime architecture for this target"
#endif

// The runtime library's environment entry, called with the arguments the SDK's loader passes: a flag it
// always sets, the kind of runtime (0: an installed Evergreen runtime, 1: a fixed version), the data folder,
// the options (may be null) and the completion.
inline constexpr const char* runtime_entry_name = "CreateWebViewEnvironmentWithOptionsInternal";
inline constexpr int installed_runtime = 0;
inline constexpr int fixed_version_runtime = 1;
using runtime_entry_fn =
    HRESULT(STDMETHODCALLTYPE*)(bool always_true, int runtime_kind, PCWSTR data_folder, IUnknown* options,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

// One registry place where an installation is recorded: a hive, a registry view (KEY_WOW64_32KEY,
// KEY_WOW64_64KEY or 0) and a key holding the folder value.
struct runtime_registration {
    HKEY hive;
    REGSAM view;
    const wchar_t* key;
};

// Where the program looks, in order: machine-wide in the 32-bit registry view (WOW6432Node on 64-bit Windows,
// where the runtime's 32-bit updater writes), machine-wide in the native view, then per-user (a runtime
// installed without elevation).
inline const runtime_registration runtime_registrations[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, runtime_client_state_key},
    {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, runtime_client_state_key},
    {HKEY_CURRENT_USER, 0, runtime_client_state_key},
};

// The embedded-browser library of the first place that records an installed version (a folder whose last
// component is a version other than 0.0.0.0) whose library file exists; nothing when no place does.
std::optional<std::filesystem::path> find_installed_runtime(std::span<const runtime_registration> places);

// The text of a failed engine call: what failed, the HRESULT in hex and the system's message for it.
error engine_error(std::string_view what, HRESULT code);

using environment_ready = std::function<void(result<com_ptr<ICoreWebView2Environment>> environment)>;

// Starts creating the environment: through the fixed-version runtime the machine's settings name
// (runtime_overrides.h), else through the installed runtime, or else through a WebView2Loader.dll beside the
// executable. The runtime is looked up again on every call; a library once loaded stays loaded. Fails at once
// when none is there (the runtime is missing) or the engine refuses the request; otherwise `ready` is called
// later on this thread's message loop, with the environment or the engine's error.
status create_environment(const std::filesystem::path& data_folder, environment_ready ready);

}  // namespace vesk::win32
