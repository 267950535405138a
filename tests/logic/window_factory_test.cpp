/*
 * Checks how the factory builds the main window and secondary windows on the fake application. It
 * covers the shared settings, where each window starts, its size, what happens on failure, and the
 * navigation, pop-up and download policies each window gets. A build records a "build_window" call
 * and then a "run_with_engine" call for the label. The posted engine steps run only when
 * run_posted is called, standing in for the UI thread. Fake engines attached by label show the
 * user agent, the navigation handlers and the navigations each step sets up.
 */
#include "windows/window_factory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/wide_string.h"
#include "fakes/fake_engine.h"
#include "fakes/fake_shell.h"
#include "startup/app_record.h"

namespace vesk {
namespace {

// A failed parse is reported in the calling test, and the empty optional is still returned.
std::optional<url::url_record> address(std::string_view text) {
    std::optional<url::url_record> parsed = url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed;
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after a
// missing size.
void expect_size(const std::optional<shell::logical_size>& actual, std::uint32_t width,
                 std::uint32_t height) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->width, width);
    EXPECT_EQ(actual->height, height);
}

// Every window shares the title, a minimum inner size of 800 by 560, an opaque background of 245,
// 245, 247, no drag-drop handler, and all four hooks.
void expect_common_settings(const shell::window_settings& settings) {
    EXPECT_EQ(settings.title, "Kolvarine Vesk");
    expect_size(settings.min_inner_size, 800, 560);
    EXPECT_EQ(settings.background.r, 245);
    EXPECT_EQ(settings.background.g, 245);
    EXPECT_EQ(settings.background.b, 247);
    EXPECT_EQ(settings.background.a, 255);
    EXPECT_FALSE(settings.drag_drop_handler);
    EXPECT_TRUE(settings.on_navigation);
    EXPECT_TRUE(settings.on_new_window);
    EXPECT_TRUE(settings.on_download.on_start);
    EXPECT_TRUE(settings.on_download.on_end);
}

TEST(window_factory, builds_the_main_window_on_the_local_page_maximised) {
    fake::fake_application app;
    ASSERT_TRUE(build_app_window(app, "main", std::nullopt));

    const fake::fake_window* main = app.window("main");
    ASSERT_NE(main, nullptr);
    const shell::window_settings& settings = main->settings();
    expect_common_settings(settings);
    EXPECT_TRUE(settings.page.local);
    EXPECT_EQ(settings.page.target, "index.html");
    expect_size(settings.inner_size, 1280, 800);
    EXPECT_TRUE(settings.centered);
    EXPECT_TRUE(settings.maximized);
    // The build makes exactly these two calls, in this order, and nothing else.
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"build_window main", "run_with_engine main"}));
}

TEST(window_factory, builds_a_secondary_window_directly_on_its_address) {
    fake::fake_application app;
    const std::string page = "https://" VESK_SERVICE_HOST "/pagos?id=7#x";
    ASSERT_TRUE(build_app_window(app, "ventana-4", address(page)));

    const fake::fake_window* secondary = app.window("ventana-4");
    ASSERT_NE(secondary, nullptr);
    const shell::window_settings& settings = secondary->settings();
    expect_common_settings(settings);
    EXPECT_FALSE(settings.page.local);
    EXPECT_EQ(settings.page.target, page);
    // A secondary window gets 1100 by 780 and is neither centred nor maximised, unlike the main
    // window.
    expect_size(settings.inner_size, 1100, 780);
    EXPECT_FALSE(settings.centered);
    EXPECT_FALSE(settings.maximized);
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"build_window ventana-4", "run_with_engine ventana-4"}));
}

TEST(window_factory, attaches_nothing_more_when_the_build_fails) {
    fake::fake_application app;
    app.fail("build_window", "the engine cannot be created");
    // The build's error message is returned as it is, and nothing after build_window is called.
    const status built = build_app_window(app, "main", std::nullopt);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.err().message, "the engine cannot be created");
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"build_window main"}));
    EXPECT_EQ(app.window("main"), nullptr);
}

TEST(window_factory, leaves_a_window_with_a_label_in_use_untouched) {
    fake::fake_application app;
    ASSERT_TRUE(build_app_window(app, "main", std::nullopt));
    const fake::fake_window* first = app.window("main");

    // A second build on a label in use fails. The first window keeps its local page, and no second
    // engine step is posted.
    const status again = build_app_window(app, "main", address("https://" VESK_SERVICE_HOST "/otra"));
    ASSERT_FALSE(again);
    EXPECT_EQ(app.window("main"), first);
    EXPECT_TRUE(first->settings().page.local);
    EXPECT_EQ(app.calls_starting_with("run_with_engine").size(), 1u);
}

TEST(window_factory, returns_the_error_when_the_engine_step_cannot_be_handed_over) {
    fake::fake_application app;
    app.fail("run_with_engine", "the window's queue is gone");
    const status built = build_app_window(app, "main", std::nullopt);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.err().message, "the window's queue is gone");
    EXPECT_NE(app.window("main"), nullptr);  // the window stays open, its engine unconfigured
    // The failed hand-over leaves no step posted, so run_posted runs none.
    EXPECT_EQ(app.run_posted(), 0u);
}

TEST(window_factory, attaches_the_policies_to_every_window) {
    fake::fake_application app;
    ASSERT_TRUE(build_app_window(app, "main", std::nullopt));
    ASSERT_TRUE(build_app_window(app, "ventana-9", address("https://" VESK_SERVICE_HOST "/x")));
    for (const char* label : {"main", "ventana-9"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(app.navigate(label, "https://example.com/"), shell::navigation_answer::cancel);
        // An address with a space cannot be parsed, and it is cancelled too.
        EXPECT_EQ(app.navigate(label, "https://exa mple.com/"), shell::navigation_answer::cancel);
        EXPECT_EQ(app.request_popup(label, "https://example.com/"), shell::popup_answer::deny);
        const shell::download_hook& download = app.window(label)->settings().on_download;
        std::string path = "/descargas/boleta.pdf";
        // on_start returning true lets the download go ahead. The path is passed on to on_end with
        // success set to true.
        EXPECT_TRUE(download.on_start("https://" VESK_SERVICE_HOST "/boleta", path));
        download.on_end("https://" VESK_SERVICE_HOST "/boleta", path, true);
    }
    // Four opens means two for each window: the foreign navigation and the foreign pop-up. The
    // address that cannot be parsed is never opened.
    EXPECT_EQ(app.calls_starting_with("open "), std::vector<std::string>(4, "open https://example.com/"));
    // Each finished download reveals its file once, so there is one reveal for each window.
    EXPECT_EQ(app.calls_starting_with("reveal "),
              std::vector<std::string>(2, "reveal /descargas/boleta.pdf"));
}

TEST(window_factory, configures_each_engine_and_starts_only_the_main_window_on_the_service) {
    fake::fake_application app;
    testing::fake_engine main_engine, secondary_engine;
    app.attach_engine("main", &main_engine.controller, &main_engine.environment);
    app.attach_engine("ventana-2", &secondary_engine.controller, &secondary_engine.environment);
    ASSERT_TRUE(build_app_window(app, "main", std::nullopt));
    ASSERT_TRUE(build_app_window(app, "ventana-2", address("https://" VESK_SERVICE_HOST "/x")));

    // Nothing runs until the UI thread gets to the steps.
    EXPECT_TRUE(main_engine.log.calls.empty());
    // Running the posted steps runs both windows' steps, one for each window, and returns the
    // count.
    ASSERT_EQ(app.run_posted(), 2u);

    for (testing::fake_engine* engine : {&main_engine, &secondary_engine}) {
        EXPECT_TRUE(engine->settings.user_agent.ends_with(L" KolvarineDesktop/1.0"));
        EXPECT_EQ(engine->webview.navigation_completed_handlers.size(), 1u);
    }
    // The secondary window was built on its address, so its step does not navigate. The main
    // window's step navigates once, to the start address of the built-in record.
    EXPECT_TRUE(secondary_engine.webview.navigations.empty());
    ASSERT_EQ(main_engine.webview.navigations.size(), 1u);
    EXPECT_EQ(wide_to_utf8(main_engine.webview.navigations[0]), builtin_app_record().start_address);
}

}  // namespace
}  // namespace vesk
