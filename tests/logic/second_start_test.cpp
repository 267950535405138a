/*
 * Checks the bytes that a second start of the program sends to the running one, and what
 * reactivation then does, using the shell double. The encoder joins the working directory and the
 * arguments with bars and ends them with one zero byte. The decoder reads up to the first zero
 * byte or to the byte count, whichever comes first, and splits at every bar. It replaces bytes
 * that are not valid UTF-8 without ever taking in a bar. Reactivation is checked only through the
 * calls the fake application records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "startup/reactivation.h"
#include "startup/second_start_payload.h"

namespace vesk {
namespace {

using namespace std::string_literals;

TEST(second_start_payload, joins_with_bars_and_ends_with_one_zero_byte) {
    const std::vector<std::string> args = {"C:\\Programas\\kolvarine-desktop.exe", "--x", "a|b"};
    const std::string payload = encode_second_start_payload("C:\\Users\\ana", args);
    // The s suffix is needed so that the final zero byte belongs to the expected string instead of
    // ending the literal early.
    EXPECT_EQ(payload, "C:\\Users\\ana|C:\\Programas\\kolvarine-desktop.exe|--x|a|b\0"s);
    EXPECT_EQ(payload.back(), '\0');

    // A "|" inside an argument is not escaped: the receiver splits there too.
    const second_start decoded = decode_second_start_payload(payload);
    EXPECT_EQ(decoded.cwd, "C:\\Users\\ana");
    EXPECT_EQ(decoded.args,
              (std::vector<std::string>{"C:\\Programas\\kolvarine-desktop.exe", "--x", "a", "b"}));
}

TEST(second_start_payload, decodes_what_arrives) {
    struct decode_case {
        const char* why;
        std::string bytes;
        std::string cwd;
        std::vector<std::string> args;
    };
    // Each invalid piece becomes this sequence. The cases expect one per byte for overlong,
    // surrogate and out-of-range forms, but only one for a sequence cut short.
    const std::string fffd = "\xEF\xBF\xBD";
    // Worked case: in "\xE2|\xE2\x82|x\0" each cut-short sequence ends at a bar. So the directory
    // is one replacement, and the arguments are one replacement and "x".
    const decode_case cases[] = {
        {"empty working directory", "|prog\0"s, "", {"prog"}},
        {"nothing at all", ""s, "", {}},
        {"only the zero byte", "\0"s, "", {}},
        {"no bar", "cwd\0"s, "cwd", {}},
        {"empty pieces kept", "cwd||a||\0"s, "cwd", {"", "a", "", ""}},
        {"stops at the first zero byte", "cwd|a\0|b\0"s, "cwd", {"a"}},
        {"no zero byte: ends at the byte count", "cwd|a|b"s, "cwd", {"a", "b"}},
        {"valid UTF-8 kept", "C:\\Usuarios\\José|✓|😀\0"s, "C:\\Usuarios\\José", {"✓", "😀"}},
        {"stray bytes replaced", "c\xFF|\x80x\0"s, "c" + fffd, {fffd + "x"}},
        {"truncated sequence, one replacement", "a\xE2\x82|b\0"s, "a" + fffd, {"b"}},
        {"truncated at the end", "a|\xF0\x9F\x98"s, "a", {fffd}},
        {"overlong form, one per byte", "\xC0\xAF|\xE0\x80\xAF\0"s, fffd + fffd, {fffd + fffd + fffd}},
        {"surrogate, one per byte", "\xED\xA0\x80\0"s, fffd + fffd + fffd, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80\0"s, fffd + fffd + fffd + fffd, {}},
        {"replacement never swallows a bar", "\xE2|\xE2\x82|x\0"s, fffd, {fffd, "x"}},
    };
    // SCOPED_TRACE tags any failure with the case's why text, so a loop over many cases still
    // names the one that failed.
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.why);
        const second_start decoded = decode_second_start_payload(c.bytes);
        EXPECT_EQ(decoded.cwd, c.cwd);
        EXPECT_EQ(decoded.args, c.args);
    }
}

TEST(second_start_payload, reads_no_further_than_the_byte_count) {
    // A buffer of exactly the announced size without a zero byte: the address sanitizer catches any read past
    // its end.
    const std::vector<char> buffer = {'c', '|', 'a', 'b'};
    // The view covers exactly four bytes with no zero byte, so the decoder has to stop at the
    // count to return "ab".
    const second_start decoded = decode_second_start_payload(std::string_view(buffer.data(), buffer.size()));
    EXPECT_EQ(decoded.cwd, "c");
    EXPECT_EQ(decoded.args, (std::vector<std::string>{"ab"}));

    // Three bytes end the view right after "a", so the "b" that follows in memory must not show
    // up.
    const second_start shorter = decode_second_start_payload(std::string_view(buffer.data(), 3));
    EXPECT_EQ(shorter.args, (std::vector<std::string>{"a"}));
}

TEST(reactivation, restores_shows_and_focuses_the_main_window) {
    fake::fake_application app;
    ASSERT_TRUE(app.build_window(fake::plain_window("main")));
    ASSERT_TRUE(app.build_window(fake::plain_window("ventana-1")));
    app.window("main")->minimized = true;
    app.window("main")->visible = false;

    // The arguments and directory are passed in, but only the calls on the main window are
    // checked. The secondary window gets none of them.
    reactivate_main_window(app, std::vector<std::string>{"prog", "ignored"}, "ignored");

    const std::vector<std::string> calls = app.calls();
    // Taking the last three calls needs at least three in the log. The two build_window calls plus
    // reactivation's three make sure of that.
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"unminimize main", "show main", "set_focus main"}));
    EXPECT_FALSE(app.window("main")->minimized);
    EXPECT_TRUE(app.window("main")->visible);
}

// Every step is made to fail, yet all three are still tried, in the same order.
TEST(reactivation, goes_on_after_each_failure) {
    fake::fake_application app;
    ASSERT_TRUE(app.build_window(fake::plain_window("main")));
    app.fail("unminimize");
    app.fail("show");
    app.fail("set_focus");
    reactivate_main_window(app, {}, "");
    const std::vector<std::string> calls = app.calls();
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"unminimize main", "show main", "set_focus main"}));
}

// With only a secondary window open, no call is made at all, so the log keeps its size.
TEST(reactivation, does_nothing_without_a_main_window) {
    fake::fake_application app;
    ASSERT_TRUE(app.build_window(fake::plain_window("ventana-3")));
    const std::size_t before = app.calls().size();
    reactivate_main_window(app, {}, "");
    EXPECT_EQ(app.calls().size(), before);
}

}  // namespace
}  // namespace vesk
