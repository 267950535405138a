/*
 * Drives run_path_operation the way a page call would: a name and JSON arguments go in. What comes
 * out is either no answer (the name is not a path operation), an error with a message, or a JSON
 * value. The folder lookup is passed in, so these tests use a fixed lookup that knows only
 * "download".
 */
#include "startup/path_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vesk::shell {
namespace {

using json = nlohmann::json;

// Stands in for the system folder lookup. Any other name gives nullopt, which the operation
// reports as an unknown base directory.
std::optional<std::filesystem::path> test_folders(std::string_view name) {
    if (name == "download") return std::filesystem::path("/home/ana/Descargas");
    return std::nullopt;
}

// Folds the three outcomes into one JSON value, so each case can state what it expects in a single
// field.
json answer(std::string_view name, const json& args) {
    std::optional<result<json>> outcome = run_path_operation(name, args, test_folders);
    if (!outcome) return "<not a path operation>";
    if (!*outcome) return "error: " + outcome->err().message;
    return **outcome;
}

TEST(path_operations, answer_on_utf8_text) {
#ifdef _WIN32
    const std::string joined = "a\\b\\c\xC3\xB1o.txt";
    const std::string absolute = "C:\\Users\\ana";
    // The lookup's path comes back unchanged, so on Windows it keeps its forward slashes while
    // join uses backslashes.
    const std::string download = "/home/ana/Descargas";  // as the lookup gives it
#else
    const std::string joined = "a/b/c\xC3\xB1o.txt";
    const std::string absolute = "/home/ana";
    const std::string download = "/home/ana/Descargas";
#endif
    // Extensions drop the dot and only the last one counts, so c.tar.gz gives "gz" and a name with
    // only a leading dot, such as .profile, has none.
    const struct {
        const char* name;
        json args;
        json expected;
    } cases[] = {
        {"paths:base_name", {{"path", "a/b/a\xC3\xB1o.tar.gz"}}, "a\xC3\xB1o.tar.gz"},
        {"paths:directory_name", {{"path", "a/b/c.txt"}}, "a/b"},
        {"paths:extension", {{"path", "a/b/c.tar.gz"}}, "gz"},
        {"paths:extension", {{"path", "a/.profile"}}, ""},
        {"paths:extension", {{"path", "a/b"}}, ""},
        {"paths:is_absolute", {{"path", absolute}}, true},
        {"paths:is_absolute", {{"path", "a/b"}}, false},
        {"paths:normalize", {{"path", "a/./b/../c"}}, std::filesystem::path("a/c").make_preferred().string()},
        {"paths:join", {{"paths", {"a", "b", "c\xC3\xB1o.txt"}}}, joined},
        {"paths:join", {{"paths", json::array()}}, ""},
        {"paths:resolve_base_directory", {{"directory", "download"}}, download},
        // what a page gets wrong
        {"paths:base_name", json::object(), "error: the argument \"path\" must be a string"},
        {"paths:base_name", {{"path", 7}}, "error: the argument \"path\" must be a string"},
        {"paths:join", {{"paths", "a/b"}}, "error: the argument \"paths\" must be a list of strings"},
        {"paths:join", {{"paths", {"a", 1}}}, "error: the argument \"paths\" must be a list of strings"},
        {"paths:resolve_base_directory",
         {{"directory", "secret"}},
         "error: unknown base directory \"secret\""},
        {"paths:resolve_base_directory", json::array(), "error: the argument \"directory\" must be a string"},
        {"paths:unknown", json::object(), "<not a path operation>"},
        {"window:title", json::object(), "<not a path operation>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        EXPECT_EQ(answer(c.name, c.args), c.expected);
    }
}

TEST(path_operations, resolve_starts_from_the_working_directory_and_normalises) {
    const json resolved = answer("paths:resolve", {{"paths", {"x", "..", "y"}}});
    // The expected value is computed at run time because resolve starts from the process working
    // directory. Under it, "x", ".." and "y" reduce to "y".
    const std::filesystem::path expected = (std::filesystem::current_path() / "y").lexically_normal();
    // Compared as UTF-8 bytes, the form the JSON answer holds, so the test does not depend on the
    // platform's native path encoding.
    const std::u8string text = expected.u8string();
    EXPECT_EQ(resolved, json(std::string(text.begin(), text.end())));
}

}  // namespace
}  // namespace vesk::shell
