#include "windows/popup_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "windows/window_factory.h"

namespace vesk {
namespace {

const std::string in_app_page = "https://" VESK_SERVICE_HOST "/comprobante";

// The number in "build_window ventana-<n>".
std::uint32_t number_of(std::string_view call) {
    const std::string_view prefix = "build_window ventana-";
    EXPECT_TRUE(call.starts_with(prefix)) << call;
    std::uint32_t number = 0;
    call.remove_prefix(std::min(prefix.size(), call.size()));
    const auto [end, ec] = std::from_chars(call.data(), call.data() + call.size(), number);
    EXPECT_TRUE(ec == std::errc{} && end == call.data() + call.size()) << call;
    return number;
}

// The main window, built by the factory, asks for the pop-ups; the counter is process-wide, so each test
// reads the numbers it was given rather than assuming where the run stands.
struct popup_fixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(build_app_window(app, "main", std::nullopt)); }

    // Asks for an in-app pop-up and waits until its worker is done with the application.
    std::string open_in_app_popup(std::size_t builds_before) {
        EXPECT_EQ(app.request_popup("main", in_app_page), shell::popup_answer::deny);
        EXPECT_TRUE(app.wait_for_calls("build_window ventana-", builds_before + 1));
        const std::vector<std::string> builds = app.calls_starting_with("build_window ventana-");
        return builds.empty() ? std::string() : builds.back();
    }

    fake::fake_application app;
};

using popup_policy = popup_fixture;

// The program awaits its workers before the shell goes: each one's last use of the application, its engine
// step, has happened by then. The workers are held inside the shell until the wait has begun, so the wait
// has something to wait for. (The fixture's application goes right after the test: a worker still running
// then would be reported by the sanitizers.)
TEST_F(popup_policy, every_worker_is_done_with_the_application_once_awaited) {
    app.hold_builds("ventana-");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app.request_popup("main", in_app_page), shell::popup_answer::deny);
    ASSERT_TRUE(app.wait_for_calls("build_window ventana-", 3));  // all three inside the shell, held
    std::future<std::size_t> steps_when_awaited = std::async(std::launch::async, [this] {
        await_popup_workers();
        return app.calls_starting_with("run_with_engine ventana-").size();
    });
    EXPECT_TRUE(app.calls_starting_with("run_with_engine ventana-").empty());
    app.release_builds();
    EXPECT_EQ(steps_when_awaited.get(), 3u);
}

TEST_F(popup_policy, opens_an_in_app_popup_in_a_secondary_window_on_a_worker) {
    const shell::popup_features asked{10, 20, 300, 200};
    EXPECT_EQ(app.request_popup("main", in_app_page, asked), shell::popup_answer::deny);
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 1));

    const std::vector<std::string> labels = app.window_labels();
    ASSERT_EQ(labels.size(), 2u);
    const fake::fake_window* secondary = app.window(labels[0] == "main" ? labels[1] : labels[0]);
    ASSERT_NE(secondary, nullptr);
    EXPECT_TRUE(secondary->label().starts_with("ventana-"));
    EXPECT_EQ(secondary->settings().page.target, in_app_page);
    ASSERT_TRUE(secondary->settings().inner_size.has_value());
    EXPECT_EQ(secondary->settings().inner_size->width, 1100u);  // not the requested size
    EXPECT_FALSE(secondary->settings().centered);
    EXPECT_TRUE(app.calls_starting_with("open").empty());
}

TEST_F(popup_policy, numbers_the_windows_one_after_another) {
    const std::uint32_t first = number_of(open_in_app_popup(0));
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 1));
    app.close("ventana-" + std::to_string(first));
    const std::uint32_t second = number_of(open_in_app_popup(1));
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 2));
}

TEST_F(popup_policy, hands_foreign_popups_to_the_system_without_taking_a_number) {
    const std::uint32_t before = number_of(open_in_app_popup(0));
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 1));

    EXPECT_EQ(app.request_popup("main", "https://example.com/oferta"), shell::popup_answer::deny);
    EXPECT_EQ(app.request_popup("main", "mailto:ventas@example.com"), shell::popup_answer::deny);
    EXPECT_EQ(app.request_popup("main", "file:///C:/Windows/System32/calc.exe"), shell::popup_answer::deny);
    EXPECT_EQ(app.request_popup("main", "search-ms:query=x&crumb=location:\\\\evil.example\\s"),
              shell::popup_answer::deny);
    EXPECT_EQ(app.calls_starting_with("open "), (std::vector<std::string>{"open https://example.com/oferta",
                                                                          "open mailto:ventas@example.com"}));

    const std::uint32_t after = number_of(open_in_app_popup(1));
    EXPECT_EQ(after, before + 1);
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 2));
}

TEST_F(popup_policy, uses_up_the_number_of_a_window_that_failed) {
    app.fail("build_window", "the engine cannot be created");
    const std::uint32_t failed = number_of(open_in_app_popup(0));
    EXPECT_EQ(app.window("ventana-" + std::to_string(failed)), nullptr);

    app.clear_failure("build_window");
    const std::uint32_t next = number_of(open_in_app_popup(1));
    EXPECT_EQ(next, failed + 1);
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", 1));
    EXPECT_NE(app.window("ventana-" + std::to_string(next)), nullptr);
}

TEST_F(popup_policy, gives_concurrent_workers_distinct_consecutive_numbers) {
    constexpr std::size_t popups = 64;
    for (std::size_t i = 0; i < popups; ++i) {
        ASSERT_EQ(app.request_popup("main", in_app_page), shell::popup_answer::deny);
    }
    ASSERT_TRUE(app.wait_for_calls("run_with_engine ventana-", popups))
        << app.calls_starting_with("build_window ventana-").size() << " windows built, "
        << app.calls_starting_with("run_with_engine ventana-").size() << " engine steps asked for";

    std::vector<std::uint32_t> numbers;
    for (const std::string& call : app.calls_starting_with("build_window ventana-")) {
        numbers.push_back(number_of(call));
    }
    ASSERT_EQ(numbers.size(), popups);
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[0] + i);
    EXPECT_EQ(app.window_labels().size(), popups + 1);
}

TEST(secondary_window_label, is_ventana_and_the_number_in_decimal) {
    EXPECT_EQ(secondary_window_label(1), "ventana-1");
    EXPECT_EQ(secondary_window_label(10), "ventana-10");
    EXPECT_EQ(secondary_window_label(4294967295u), "ventana-4294967295");
}

}  // namespace
}  // namespace vesk
