// The command bridge's "paths:" operations: path arithmetic on UTF-8 text, the same in every shell. Only
// where the base directories are differs, so each shell hands in its own lookup.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace vesk::shell {

// The folder a base directory name ("home", "download", "app_config", ...) stands for, or nullopt.
using base_directory_lookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// The answer of the operation `name` (for example "paths:join"), or nullopt when `name` is none of them.
std::optional<result<nlohmann::json>> run_path_operation(std::string_view name, const nlohmann::json& args,
                                                         const base_directory_lookup& base_directory);

}  // namespace vesk::shell
