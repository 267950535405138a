// The shell operations pages may call through the command bridge, over Win32 windows: the same operations as
// the Linux shell offers (application facts, paths, web views, window queries and the maximise toggle). Any
// other name is answered "not supported on this platform: <name>".
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell_win32/host_window.h"
#include "startup/builtin_settings.h"

namespace vesk::win32 {

struct operation_context {
    const builtin_settings& settings;
    host_window& caller;
    std::function<std::vector<host_window*>()> windows;
    std::function<host_window*(std::string_view label)> find;
};

result<nlohmann::json> run_shell_operation(const operation_context& context, std::string_view name,
                                           const nlohmann::json& args);

}  // namespace vesk::win32
