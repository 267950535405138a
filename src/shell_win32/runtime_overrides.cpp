/*
 * Reads the WebView2 runtime settings a machine may impose, from environment variables or registry
 * policies. It turns them into a pinned runtime folder and a channel search order.
 * this_process_sources gathers the environment reader and the value names to try, in order.
 * read_runtime_overrides asks setting for each value, falling back from variable to policy.
 * channel_search_order and fixed_runtime_library turn those raw strings into channels and a
 * library path. Sources are passed in, not read globally, so a caller can supply its own
 * environment and policy key.
 */
#include "shell_win32/runtime_overrides.h"

#include <shobjidl.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "engine/co_task_string.h"
#include "engine/wide_string.h"
#include "shell_win32/webview2_loader.h"

namespace vesk::win32 {
namespace {

// One policy's value for this program: machine-wide before per-user, the most specific name first.
std::optional<std::wstring> policy_value(const override_sources& sources, const wchar_t* setting) {
    const std::wstring path = sources.policy_key + L"\\" + setting;
    // The first root with a usable value wins, so a per-user value never overrides a machine-wide
    // one.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        // A key that is missing under one root only moves the search to the next root.
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        std::optional<std::wstring> found;
        for (const std::wstring& name : sources.app_ids) {
            DWORD type = 0;
            DWORD bytes = 0;
            // This first read has no buffer, so it only learns the type and the size in bytes. A
            // value of any other type fails here and its name is skipped.
            if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, nullptr,
                             &bytes) != ERROR_SUCCESS) {
                continue;
            }
            if (type == REG_DWORD) {
                DWORD number = 0;
                // The first read overwrote bytes with the value's size, so it is set back to the
                // buffer's size.
                bytes = sizeof(number);
                if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &bytes) ==
                    ERROR_SUCCESS) {
                    // A DWORD becomes decimal text, e.g. 1 becomes "1", so callers compare strings
                    // only.
                    found = std::to_wstring(number);
                }
            } else if (bytes >= sizeof(wchar_t)) {
                // One character per two bytes; e.g. 12 bytes give 6 characters, the terminator
                // among them.
                std::wstring text(bytes / sizeof(wchar_t), L'\0');
                if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) ==
                    ERROR_SUCCESS) {
                    // Cutting at the first null keeps the terminator and any trailing padding out
                    // of the text.
                    text.resize(wcsnlen(text.c_str(), text.size()));
                    found = std::move(text);
                }
            }
            // An empty value counts as unset, so the next name is tried.
            if (found && found->empty()) found.reset();
            if (found) break;
        }
        // The key is closed before any return, whether a name matched or not.
        RegCloseKey(key);
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<std::wstring> setting(const override_sources& sources, const wchar_t* variable,
                                    const wchar_t* policy) {
    // The environment wins only when a reader is given and it returns non-empty text.
    if (sources.variable) {
        std::optional<std::wstring> value = sources.variable(variable);
        if (value && !value->empty()) return value;
    }
    return policy_value(sources, policy);
}

std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lowers each wchar_t on its own, for the case-blind path comparison below.
std::wstring lower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

}  // namespace

// The value names are tried in push order: the application user model identifier, then the
// executable's file name, then "*".
override_sources this_process_sources() {
    override_sources sources;
    sources.variable = [](const wchar_t* name) -> std::optional<std::wstring> {
        // Without a buffer the call returns the size needed, terminator included (5 for "abcd").
        // Zero means the variable is not set.
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
        // A result of zero or one not below size means the value changed between the calls, so it
        // counts as unset. Otherwise written excludes the terminator, e.g. 4.
        if (written == 0 || written >= size) return std::nullopt;
        value.resize(written);
        return value;
    };
    PWSTR model_id = nullptr;
    if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&model_id)) && model_id != nullptr) {
        const co_task_wstring owned(model_id);
        // The owning wrapper frees the identifier; an empty identifier is not added as a name.
        if (!view(owned).empty()) sources.app_ids.emplace_back(view(owned));
    }
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    // A length equal to the buffer size means the path was truncated, so no file name is added.
    if (length > 0 && length < std::size(path))
        sources.app_ids.push_back(std::filesystem::path(path).filename().wstring());
    // "*" goes last, so it applies only when neither specific name has a value.
    sources.app_ids.emplace_back(L"*");
    return sources;
}

runtime_overrides read_runtime_overrides(const override_sources& sources) {
    runtime_overrides overrides;
    overrides.browser_folder =
        setting(sources, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder");
    // The search kind has two names: the current one, and the one it replaced.
    std::optional<std::wstring> search_kind =
        setting(sources, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind");
    // The older name is read only when the current one gives nothing from either source.
    if (!search_kind)
        search_kind = setting(sources, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference");
    // Only "1", after trimming, selects least stable first. "0", "2" or "yes" keep the most stable
    // first.
    const bool least_stable_first = search_kind && trimmed(*search_kind) == L"1";
    const std::optional<std::wstring> channels =
        setting(sources, L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels");
    overrides.channels = channel_search_order(
        channels ? std::optional<std::wstring_view>(*channels) : std::nullopt, least_stable_first);
    return overrides;
}

std::vector<release_channel> channel_search_order(std::optional<std::wstring_view> list,
                                                  bool least_stable_first) {
    // Without a list all four channels are allowed. With a list all start false and only the
    // entries set them.
    bool allowed[4] = {list == std::nullopt, list == std::nullopt, list == std::nullopt,
                       list == std::nullopt};
    if (list) {
        std::wstring_view rest = *list;
        while (true) {
            const std::size_t comma = rest.find(L',');
            // When no comma remains, substr(0, npos) takes the rest of the text as the last entry.
            const std::wstring_view entry = trimmed(rest.substr(0, comma));
            const bool number = entry.size() == 1 && entry[0] >= L'0' && entry[0] <= L'3';
            // An entry that is not a single digit 0 to 3 marks stable, including an empty one. "2,
            // x" allows dev and stable, and "4" or "0,,2" also mark stable.
            allowed[number ? entry[0] - L'0' : 0] = true;
            if (comma == std::wstring_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::vector<release_channel> order;
    // For the list "0,2", least stable first gives dev then stable; otherwise stable then dev.
    for (int i = 0; i < 4; ++i) {
        const int channel = least_stable_first ? 3 - i : i;
        if (allowed[channel]) order.push_back(static_cast<release_channel>(channel));
    }
    return order;
}

result<std::filesystem::path> fixed_runtime_library(std::wstring_view folder,
                                                    const std::filesystem::path& program_folder) {
    std::wstring given(trimmed(folder));
    // Trailing separators are dropped, so "C:\rt\" and "C:\rt" give the same result.
    while (!given.empty() && (given.back() == L'\\' || given.back() == L'/'))
        given.pop_back();
    if (given.empty()) return error{"the WebView2 runtime folder set for this machine is empty"};
    // Lowered for a case-blind match, with a trailing backslash so a folder that ends in
    // \edge\application matches too. Slashes are then turned to backslashes.
    std::wstring compared = lower(given) + L"\\";
    std::replace(compared.begin(), compared.end(), L'/', L'\\');
    if (compared.find(L"\\edge\\application\\") != std::wstring::npos) {
        return error{"the WebView2 runtime folder set for this machine (" + wide_to_utf8(given) +
                     ") is a browser installation, not a fixed-version runtime"};
    }
    std::filesystem::path base(given);
    if (!base.is_absolute()) {
        // Relative to the executable, never to wherever the program was started from.
        if (program_folder.empty() || base.has_root_name() || base.has_root_directory()) {
            return error{"the WebView2 runtime folder set for this machine (" + wide_to_utf8(given) +
                         ") is not a full path"};
        }
        base = program_folder / base;
    }
    // Lexical normalisation removes "." and ".." without touching the disk, e.g. "C:\app\..\rt"
    // becomes "C:\rt".
    return base.lexically_normal() / runtime_library;
}

}  // namespace vesk::win32
