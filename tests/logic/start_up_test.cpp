/*
 * Runs start-up against the shell double installed for the whole process. It checks plugin order,
 * the settings handed over, second starts, pop-up workers, window-state tracking and the
 * sized-stack thread helper. Each fixture test resets the installed shell and points it at its own
 * fake application. It then uses while_running to act while the shell's loop is running. When the
 * probe's path is defined, more tests start the probe through std::system, send its output to
 * temporary files, and read its exit status with the POSIX wait macros.
 */
#include "startup/start_up.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "startup/second_start_payload.h"
#include "startup/sized_stack_thread.h"

#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#endif

namespace vesk {
namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Installs a fresh application in the shell double for one test and takes it out again.
struct start_up_fixture : ::testing::Test {
    // The reset comes first so that a while_running hook, build error or settings left by an
    // earlier test cannot reach this one. TearDown resets again so the shell double keeps no
    // pointer to this fixture's application after it is gone.
    void SetUp() override {
        fake::installed_shell() = {};
        fake::installed_shell().app = &app;
    }
    void TearDown() override { fake::installed_shell() = {}; }

    fake::fake_application app;
};

using start_up_sequence = start_up_fixture;

TEST_F(start_up_sequence, registers_the_plugins_in_order_then_opens_the_main_window) {
    ASSERT_EQ(vesk::start_up(start_up_plan{.args = {"kolvarine-desktop", "--x"}}), 0);

    std::vector<std::string> assembly;
    for (const std::string& call : app.calls()) {
        if (call.starts_with("initialize ") || call.starts_with("build_window ") ||
            call.starts_with("run_with_engine ")) {
            assembly.push_back(call);
        }
    }
    // The three plugins are set up in this order before the main window is built and its engine
    // step posted.
    EXPECT_EQ(assembly, (std::vector<std::string>{"initialize single-instance", "initialize window-state",
                                                  "initialize external-opening", "build_window main",
                                                  "run_with_engine main"}));
    // The plugins exit in the reverse of their set-up order.
    EXPECT_EQ(
        app.calls_starting_with("exit "),
        (std::vector<std::string>{"exit external-opening", "exit window-state", "exit single-instance"}));
    EXPECT_EQ(app.calls_starting_with("build_window").size(), 1u);
    // The guard gets the plan's arguments unchanged.
    EXPECT_EQ(app.guard_args, (std::vector<std::string>{"kolvarine-desktop", "--x"}));
}

TEST_F(start_up_sequence, hands_the_built_settings_to_the_shell) {
    // An empty plan still builds the settings itself and passes them to the shell.
    ASSERT_EQ(vesk::start_up({}), 0);
    const std::optional<builtin_settings>& settings = fake::installed_shell().settings;
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->product_name, "Kolvarine Vesk");
    EXPECT_EQ(settings->identifier, "cl.kolvarine.vesk");
    EXPECT_EQ(settings->version.major, 1u);
}

TEST_F(start_up_sequence, a_second_start_brings_the_main_window_back) {
    // This hook runs inside the shell's loop. second_start returns only after the window has been
    // restored, shown and focused, so the checks right after it can pass.
    fake::installed_shell().while_running = [](fake::fake_application& running) {
        fake::fake_window* main = running.window("main");
        ASSERT_NE(main, nullptr);
        main->minimized = true;
        const std::vector<std::string> args = {"kolvarine-desktop", "a|b"};
        running.second_start(encode_second_start_payload("/home/ana", args));
        EXPECT_FALSE(main->minimized);
        EXPECT_TRUE(main->visible);
        EXPECT_TRUE(main->focused);
    };
    ASSERT_EQ(vesk::start_up({}), 0);
    EXPECT_EQ(app.calls_starting_with("unminimize").size(), 1u);
}

// The shell goes when start-up returns: a pop-up worker still building its window then must be done first.
TEST_F(start_up_sequence, returns_only_once_every_popup_worker_is_done_with_the_shell) {
    // The pop-up is denied and handed to a worker. Finding its engine step after start_up returns
    // shows that start-up waited for that worker.
    fake::installed_shell().while_running = [](fake::fake_application& running) {
        EXPECT_EQ(running.request_popup("main", "https://" VESK_SERVICE_HOST "/comprobante"),
                  shell::popup_answer::deny);
    };
    ASSERT_EQ(vesk::start_up({}), 0);
    EXPECT_EQ(app.calls_starting_with("run_with_engine ventana-").size(), 1u);
}

TEST_F(start_up_sequence, tracks_only_the_main_windows_state) {
    // The folder is cleared first so that a state file from an earlier run cannot satisfy the
    // checks.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "vesk-start-up-state";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    app.roaming_folder = folder;
    fake::installed_shell().while_running = [](fake::fake_application& running) {
        ASSERT_TRUE(running.build_window(fake::plain_window("ventana-1")));
        // Both windows are moved, but only the main window's label should reach the saved file.
        running.raise("main", {shell::window_event_kind::moved, {100, 50}, {}});
        running.raise("ventana-1", {shell::window_event_kind::moved, {300, 300}, {}});
    };
    ASSERT_EQ(vesk::start_up({}), 0);

    const std::string text = read_file((folder / ".window-state.json").string());
    EXPECT_NE(text.find("\"main\""), std::string::npos) << text;
    EXPECT_EQ(text.find("ventana-1"), std::string::npos) << text;
    std::filesystem::remove_all(folder, ignored);
}

#if defined(__linux__)
// pthread_getattr_np is a GNU extension, which is why this sits behind the Linux guard. A failure
// returns 0, so the caller's size check fails.
std::size_t current_stack_size() {
    pthread_attr_t attributes;
    std::size_t stack = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return stack;
}

TEST(sized_stack_thread, runs_the_work_on_a_stack_of_the_size_asked) {
    std::size_t stack = 0;
    ASSERT_TRUE(run_on_sized_stack(settings_stack_bytes, [&] { stack = current_stack_size(); }));
    // The check is at least rather than equal because the system may round the stack size up.
    EXPECT_GE(stack, settings_stack_bytes);
    // 32 shifted left by 20 is 33554432 bytes, that is 32 MiB.
    ASSERT_TRUE(run_on_sized_stack(std::size_t{32} << 20, [&] { stack = current_stack_size(); }));
    EXPECT_GE(stack, std::size_t{32} << 20);
}
#endif

TEST(sized_stack_thread, reports_the_systems_reason_when_there_is_no_such_thread) {
    bool ran = false;
    // 1 shifted left by 62 bytes is far beyond any address space, so the thread cannot be made.
    // The work never runs, and the status carries the system's message.
    const status started = run_on_sized_stack(std::size_t{1} << 62, [&] { ran = true; });
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.err().message.empty());
    EXPECT_FALSE(ran);
}

#ifdef VESK_STARTUP_PROBE

struct probe_outcome {
    int status = -1;
    std::string out, err;
};

// Runs start-up in a child process, in the situation named, and collects what it printed and returned.
probe_outcome run_probe(const std::string& situation) {
    const std::string base = ::testing::TempDir() + "vesk-probe-" + situation;
    const std::string command = std::string("'") + VESK_STARTUP_PROBE + "' " + situation + " >'" + base +
                                ".out' 2>'" + base + ".err'";
    const int raw = std::system(command.c_str());
    probe_outcome outcome;
    // std::system gives -1 when no shell could be run, and WIFEXITED is false for a child that was
    // killed. Either way the status stays -1, which fails every expected value.
    if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.out = read_file(base + ".out");
    outcome.err = read_file(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return outcome;
}

TEST(start_up_process, prints_nothing_and_ends_with_0_normally) {
    const probe_outcome outcome = run_probe("normal");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

// Each fatal failure must end the process with 101 and write exactly one line to standard error.
TEST(start_up_process, stops_with_101_and_one_line_for_each_fatal_failure) {
    struct fatal_case {
        std::string situation;
        std::string message;  // the whole of standard error
    };
    const fatal_case cases[] = {
        {"settings", "error al construir los ajustes: sin memoria para la tabla\n"},
        {"shell", "error al iniciar la app: no hay pantalla\n"},
        {"setup", "Failed to setup app: a window labelled \"main\" already exists\n"},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.situation);
        const probe_outcome outcome = run_probe(c.situation);
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.err, c.message);
        // The shell is handed the same line once, after its loop, to tell a person who cannot see it.
        EXPECT_EQ(outcome.out, "person told: " + c.message);
    }
}

TEST(start_up_process, stops_with_101_when_the_settings_thread_cannot_be_created) {
    const probe_outcome outcome = run_probe("thread");
    EXPECT_EQ(outcome.status, 101);
    // The message starts with this fixed text, followed by the system's own reason.
    const std::string prefix = "unable to create thread with 8MiB stack: ";
    ASSERT_TRUE(outcome.err.starts_with(prefix)) << outcome.err;
    EXPECT_EQ(outcome.out, "person told: " + outcome.err);
    // The extra one allows for the newline, so at least one character of reason must come after
    // the prefix.
    EXPECT_GT(outcome.err.size(), prefix.size() + 1);  // the system's reason follows
    // There is exactly one newline, and it is the last character.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
}

#endif

}  // namespace
}  // namespace vesk
