// The Windows shell's handling of its engine as a whole, on the scripted engine: the environments it asks
// for, the windows it brings back when the browser process exits, the second chance a failed controller gets,
// and the fatal stops. The test answers each environment request itself, and plays the UI thread's loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scripted_engine.h"
#include "shell_win32/win32_shell.h"

namespace vesk::test {
namespace {

// The environments the shell asks for; each answer is a new scripted engine.
struct scripted_runtime {
    std::vector<win32::environment_ready> waiting;
    std::vector<std::unique_ptr<fake_engine>> engines;

    win32::win32_shell::environment_maker maker() {
        return [this](const std::filesystem::path&, win32::environment_ready ready) -> status {
            waiting.push_back(std::move(ready));
            return {};
        };
    }
    // Answers the oldest request with a new engine.
    fake_engine& answer() {
        engines.push_back(std::make_unique<fake_engine>());
        fake_engine& made = *engines.back();
        win32::environment_ready ready = std::move(waiting.front());
        waiting.erase(waiting.begin());
        made.environment.AddRef();
        ready(com_ptr<ICoreWebView2Environment>::adopt(&made.environment));
        return made;
    }
};

// Runs what the UI thread's queue holds, as the shell's loop would; true when the shell asked to end.
bool run_queue() {
    bool quit = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

shell::window_settings main_window(std::vector<std::string>& navigations) {
    shell::window_settings settings;
    settings.label = "main";
    settings.title = "Kolvarine Vesk";
    settings.page = shell::initial_page{false, "https://app.kolvarine.cl/dashboard"};
    settings.inner_size = shell::logical_size{900, 600};
    settings.on_navigation = [&navigations](std::string_view address) {
        navigations.emplace_back(address);
        return shell::navigation_answer::allow;
    };
    return settings;
}

struct shell_under_test {
    explicit shell_under_test(shell::builder assembly = {})
        : shell(builtin_settings{}, std::move(assembly), runtime.maker()) {
        EXPECT_TRUE(shell.initialize().has_value());
    }
    scripted_runtime runtime;
    std::vector<std::string> navigations;
    win32::win32_shell shell;
};

// Every web view hears of the exit; one new environment serves them all, and the window comes back where it
// was, with the engine step it was given run again on the new engine.
TEST(win32_shell, a_browser_process_that_exits_brings_the_window_back_on_one_new_environment) {
    shell_under_test run;
    ASSERT_TRUE(run.shell.build_window(main_window(run.navigations)).has_value());
    ASSERT_EQ(run.runtime.waiting.size(), 1u);
    fake_engine& first = run.runtime.answer();
    ASSERT_EQ(first.finish_creation(S_OK, &first.controller), S_OK);
    std::vector<ICoreWebView2Controller*> step_runs;
    ASSERT_TRUE(run.shell
                    .run_with_engine(
                        "main", [&step_runs](ICoreWebView2Controller* controller,
                                             ICoreWebView2Environment*) { step_runs.push_back(controller); })
                    .has_value());
    navigation_starting_args moved_on(L"https://app.kolvarine.cl/cuenta");
    first.raise(first.webview.navigation_starting, &moved_on);
    first.webview.source = L"https://app.kolvarine.cl/cuenta";
    navigation_completed_args shown;
    first.raise(first.webview.navigation_completed, &shown);

    process_failed_args exited(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    first.raise(first.webview.process_failed, &exited);
    first.raise(first.webview.process_failed, &exited);
    EXPECT_TRUE(run.runtime.waiting.empty());  // nothing inside the engine's event
    EXPECT_FALSE(run_queue());
    ASSERT_EQ(run.runtime.waiting.size(), 1u);
    EXPECT_EQ(first.controller.closes, 1);

    fake_engine& second = run.runtime.answer();
    ASSERT_EQ(second.finish_creation(S_OK, &second.controller), S_OK);
    EXPECT_EQ(step_runs, (std::vector<ICoreWebView2Controller*>{&first.controller, &second.controller}));
    std::vector<std::string> navigated;
    for (const std::string& entry : second.log) {
        if (entry.rfind("navigate ", 0) == 0) navigated.push_back(entry);
    }
    EXPECT_EQ(navigated, std::vector<std::string>{"navigate https://app.kolvarine.cl/cuenta"});
    ASSERT_NE(run.shell.find_window("main"), nullptr);
    EXPECT_FALSE(run_queue());
    EXPECT_TRUE(run.runtime.waiting.empty());
}

TEST(win32_shell, a_controller_that_cannot_be_made_is_tried_once_more_on_a_fresh_environment) {
    const struct {
        const char* what;
        HRESULT second_try;
        bool window_left;
        bool stopped;  // the fatal stop: no window has shown a page
    } cases[] = {
        {"the second try works", S_OK, true, false},
        {"the second try fails too", E_ACCESSDENIED, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shell_under_test run;
        ASSERT_TRUE(run.shell.build_window(main_window(run.navigations)).has_value());
        fake_engine& first = run.runtime.answer();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(first.finish_creation(E_FAIL, nullptr), S_OK);
        EXPECT_FALSE(run_queue());
        ASSERT_EQ(run.runtime.waiting.size(), 1u);
        fake_engine& fresh = run.runtime.answer();
        ASSERT_EQ(fresh.finish_creation(c.second_try, SUCCEEDED(c.second_try) ? &fresh.controller : nullptr),
                  S_OK);
        EXPECT_EQ(run_queue(), c.stopped);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.shell.find_window("main") != nullptr, c.window_left);
        EXPECT_TRUE(run.runtime.waiting.empty());
        if (c.stopped) {
            EXPECT_EQ(said.rfind("Failed to setup app: the web view cannot be created (0x80070005", 0), 0u)
                << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// The set-up step runs from the UI thread's queue, which would swallow an exception: it is a failed set-up
// like any other, and the loop ends with the fatal status.
TEST(win32_shell, an_exception_of_the_set_up_step_is_the_fatal_stop) {
    shell::builder assembly;
    assembly.setup = [](shell::application&) -> status { throw std::runtime_error("no window today"); };
    shell_under_test run(std::move(assembly));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run.shell.run(), 101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to setup app: the set-up step failed: no window today\n");
    EXPECT_TRUE(run.shell.windows().empty());
}

}  // namespace
}  // namespace vesk::test
