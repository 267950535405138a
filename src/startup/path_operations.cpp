/*
 * Carries out the bridge's path operations on JSON arguments and returns JSON answers. Arguments
 * are checked and turned from UTF-8 text into paths. Each operation works purely on path text,
 * except "paths:resolve", which reads the working directory, and "paths:resolve_base_directory",
 * which asks the shell's lookup. A name that matches no operation gives nullopt instead of an
 * error, so the caller can hand it on elsewhere.
 */
#include "startup/path_operations.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "engine/wide_string.h"
#endif

namespace vesk::shell {
namespace {

using json = nlohmann::json;
using path = std::filesystem::path;

// Paths travel as UTF-8 in both directions; on Windows never through the ANSI code page.
path path_from(const std::string& text) {
#ifdef _WIN32
    return path(utf8_to_wide(text));
#else
    return path(text);
#endif
}

std::string text_of(const path& value) {
#ifdef _WIN32
    return wide_to_utf8(value.native());
#else
    return value.native();
#endif
}

result<path> path_arg(const json& args) {
    // A missing argument, a non-object or a non-string all give the same error text.
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
        return error{"the argument \"path\" must be a string"};
    }
    return path_from(args["path"].get<std::string>());
}

result<std::vector<path>> path_list(const json& args) {
    const error wrong{"the argument \"paths\" must be a list of strings"};
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) return wrong;
    std::vector<path> paths;
    for (const json& item : args["paths"]) {
        // One non-string item rejects the whole list; an empty list is accepted.
        if (!item.is_string()) return wrong;
        paths.push_back(path_from(item.get<std::string>()));
    }
    return paths;
}

// Operations on one path: its text in, a value out.
const std::map<std::string_view, json (*)(const path&), std::less<>> single_path_operations{
    {"paths:base_name", [](const path& p) { return json(text_of(p.filename())); }},
    {"paths:directory_name", [](const path& p) { return json(text_of(p.parent_path())); }},
    {"paths:extension",
     [](const path& p) {
         const std::string extension = text_of(p.extension());
         // Drops the leading dot that path::extension keeps: "archive.tar.gz" gives "gz", and a
         // path with no extension gives empty text.
         return json(extension.empty() ? extension : extension.substr(1));
     }},
    {"paths:is_absolute", [](const path& p) { return json(p.is_absolute()); }},
    {"paths:normalize", [](const path& p) { return json(text_of(p.lexically_normal())); }},
};

}  // namespace

std::optional<result<json>> run_path_operation(std::string_view name, const json& args,
                                               const base_directory_lookup& base_directory) {
    if (const auto found = single_path_operations.find(name); found != single_path_operations.end()) {
        result<path> value = path_arg(args);
        if (!value) return result<json>(value.err());
        return result<json>(found->second(*value));
    }
    if (name == "paths:join" || name == "paths:resolve") {
        result<std::vector<path>> paths = path_list(args);
        if (!paths) return result<json>(paths.err());
        path joined;
        if (name == "paths:resolve") {
            // Relative to the working directory; where that cannot be read, relative to nothing.
            std::error_code problem;
            // On failure this overload returns an empty path, so the result is the plain join,
            // normalised.
            joined = std::filesystem::current_path(problem);
        }
        // Each /= with an absolute element replaces what came before, so joining "a", "/b" and "c"
        // gives "/b/c" on POSIX systems.
        for (const path& p : *paths)
            joined /= p;
        // Only resolve is normalised, so "." and ".." elements survive a plain join.
        return result<json>(json(text_of(name == "paths:resolve" ? joined.lexically_normal() : joined)));
    }
    if (name == "paths:resolve_base_directory") {
        if (!args.is_object() || !args.contains("directory") || !args["directory"].is_string()) {
            return result<json>(error{"the argument \"directory\" must be a string"});
        }
        const std::string directory = args["directory"].get<std::string>();
        // An empty lookup function is treated like a lookup that knows no name.
        const std::optional<path> folder = base_directory ? base_directory(directory) : std::nullopt;
        if (!folder) return result<json>(error{"unknown base directory \"" + directory + "\""});
        return result<json>(json(text_of(*folder)));
    }
    return std::nullopt;
}

}  // namespace vesk::shell
