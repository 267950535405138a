// What the machine says about which WebView2 runtime the program runs on: the environment variables and the
// policies under Software\Policies\Microsoft\Edge\WebView2 that the runtime's own loader reads, so a managed
// machine that pins a fixed-version runtime, or allows only some release channels, gets what its
// administrator set.
//
// Each setting comes from its environment variable when that is set, otherwise from the policy: machine-wide
// (HKLM) before per-user (HKCU), and in each first the value named after the process's application user model
// identifier, then the executable's file name, then "*" (every program). An empty value counts as unset.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vesk::win32 {

inline constexpr const wchar_t* webview2_policy_key = L"Software\\Policies\\Microsoft\\Edge\\WebView2";

// The release channels by the numbers the loader's channel list uses.
enum class release_channel { stable = 0, beta = 1, dev = 2, canary = 3 };

struct runtime_overrides {
    // A fixed-version runtime's folder, as given (absolute, or relative to the executable's folder).
    std::optional<std::wstring> browser_folder;
    // The channels environment creation may use, in the order they are searched.
    std::vector<release_channel> channels;
};

// Where the settings are read: the environment, the policy key (a test gives its own) and the value names.
struct override_sources {
    std::function<std::optional<std::wstring>(const wchar_t* name)> variable;
    std::wstring policy_key = webview2_policy_key;
    std::vector<std::wstring> app_ids;
};

// This process's environment and the machine's policies, under this process's names.
override_sources this_process_sources();

runtime_overrides read_runtime_overrides(const override_sources& sources);

// The channel list ("0,2": a comma-separated list of channel numbers, any entry that is not one counting as
// the stable channel, as the loader reads it) in search order: most stable first, or least stable first.
// Without a list every channel is allowed.
std::vector<release_channel> channel_search_order(std::optional<std::wstring_view> list,
                                                  bool least_stable_first);

// The embedded-browser library of a fixed-version runtime folder (relative to `program_folder` unless
// absolute). A folder of a browser installation (…\Edge\Application\…) is refused, as the loader refuses it.
result<std::filesystem::path> fixed_runtime_library(std::wstring_view folder,
                                                    const std::filesystem::path& program_folder);

}  // namespace vesk::win32
