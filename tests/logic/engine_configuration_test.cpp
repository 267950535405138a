/*
 * Tests configure_engine, which makes a fixed sequence of calls on a window's controller. It gets
 * the engine instance and its settings, turns off the status bar and developer tools, and extends
 * the user agent. It then turns on password and autofill saving, registers the
 * navigation-completed and permission handlers, and, for a main window, navigates to the start
 * address. The fake engine logs each call by name, can be told to fail any one, and counts
 * references. The tests check the order, the stop at the first failure, the skipping of steps the
 * settings object cannot do, and that every reference taken is returned.
 */
#include "engine/engine_configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/wide_string.h"
#include "fakes/fake_engine.h"
#include "startup/app_record.h"
#include "windows/last_navigation_address.h"

namespace vesk::engine {
namespace {

using testing::fake_engine;
using testing::query_answer;

// The local page origin given to configure_engine; the offline page address in the last test is
// built on it.
constexpr std::string_view origin = "http://vesk.localhost";

// The full call order for a main window. The other tests expect a prefix of it: cut at a failure,
// or without Navigate for a pop-up.
const std::vector<std::string> all_steps = {
    "get_CoreWebView2",
    "get_Settings",
    "put_IsStatusBarEnabled",
    "put_AreDevToolsEnabled",
    "get_UserAgent",
    "put_UserAgent",
    "put_IsPasswordAutosaveEnabled",
    "put_IsGeneralAutofillEnabled",
    "add_NavigationCompleted",
    "add_PermissionRequested",
    "Navigate",
};

// Passing start_navigation as false stands for a pop-up window, which gets every setting but no
// first navigation.
void configure(fake_engine& engine, bool start_navigation = true) {
    configure_engine(&engine.controller, &engine.environment, builtin_app_record(), start_navigation, origin);
}

TEST(EngineConfiguration, MainWindowGetsEverySettingHandlersAndTheStartNavigation) {
    fake_engine engine;
    // A one-letter agent makes the expected result easy to read: the product token follows it
    // after one blank.
    engine.settings.user_agent = L"X";
    configure(engine);

    EXPECT_EQ(engine.log.calls, all_steps);
    EXPECT_EQ(engine.settings.status_bar_enabled, FALSE);
    EXPECT_EQ(engine.settings.dev_tools_enabled, FALSE);
    EXPECT_EQ(engine.settings.user_agent, L"X KolvarineDesktop/1.0");
    EXPECT_EQ(engine.settings.password_autosave_enabled, TRUE);
    EXPECT_EQ(engine.settings.general_autofill_enabled, TRUE);
    EXPECT_EQ(engine.webview.navigation_completed_handlers.size(), 1u);
    EXPECT_EQ(engine.webview.permission_handlers.size(), 1u);
    ASSERT_EQ(engine.webview.navigations.size(), 1u);
    EXPECT_EQ(wide_to_utf8(engine.webview.navigations[0]), builtin_app_record().start_address);
    EXPECT_EQ(engine.webview.navigations[0], utf8_to_wide("https://" VESK_SERVICE_HOST "/dashboard"));
}

TEST(EngineConfiguration, PopUpWindowGetsTheSameSetUpWithoutNavigating) {
    fake_engine engine;
    configure(engine, false);

    // Everything but the last step, Navigate.
    std::vector<std::string> expected(all_steps.begin(), all_steps.end() - 1);
    EXPECT_EQ(engine.log.calls, expected);
    EXPECT_TRUE(engine.webview.navigations.empty());
    EXPECT_EQ(engine.webview.navigation_completed_handlers.size(), 1u);
    EXPECT_EQ(engine.webview.permission_handlers.size(), 1u);
}

TEST(EngineConfiguration, StopsAtEachFailingStepWithoutTouchingTheRest) {
    // Each step in turn is made to fail, and the log must end on that step. For example, failing
    // index 4, get_UserAgent, gives five calls, so neither handler is registered and no navigation
    // starts.
    for (std::size_t failing = 0; failing < all_steps.size(); ++failing) {
        SCOPED_TRACE(all_steps[failing]);
        fake_engine engine;
        engine.log.failures[all_steps[failing]] = E_FAIL;
        configure(engine);

        const std::vector<std::string> expected(all_steps.begin(), all_steps.begin() + failing + 1);
        EXPECT_EQ(engine.log.calls, expected);
        EXPECT_TRUE(engine.only_own_references());
    }
}

// A null engine instance or a null settings object stops the setup right after the call that
// returned it.
TEST(EngineConfiguration, MissingEngineObjectsStopTheSetUp) {
    fake_engine no_webview;
    no_webview.controller.webview_is_null = true;
    configure(no_webview);
    EXPECT_EQ(no_webview.log.calls, std::vector<std::string>{"get_CoreWebView2"});

    fake_engine no_settings;
    no_settings.webview.settings_is_null = true;
    configure(no_settings);
    EXPECT_EQ(no_settings.log.calls, (std::vector<std::string>{"get_CoreWebView2", "get_Settings"}));

    configure_engine(nullptr, nullptr, builtin_app_record(), true, origin);  // nothing to configure, no crash
}

TEST(EngineConfiguration, ReleasesEveryReferenceItObtained) {
    fake_engine engine;
    configure(engine);
    EXPECT_TRUE(engine.only_own_references());
    // The handlers are now held by the engine alone.
    engine.webview.navigation_completed_handlers.clear();
    engine.webview.permission_handlers.clear();
}

struct user_agent_case {
    const wchar_t* name;
    std::wstring before;
    std::wstring after;
};

// The token is added unless the exact, case-sensitive text of a blank followed by the token is
// already there. So a token after a semicolon or in lower case gets added again. A longer version
// such as 1.01 counts as present, because it begins with the token's text. An empty agent becomes
// the token with a leading blank.
TEST(EngineConfiguration, AppendsTheProductTokenOnlyWhenItIsNotThereYet) {
    const user_agent_case cases[] = {
        {L"plain", L"Mozilla/5.0 Edg/120", L"Mozilla/5.0 Edg/120 KolvarineDesktop/1.0"},
        {L"empty", L"", L" KolvarineDesktop/1.0"},
        {L"token at the end", L"Mozilla/5.0 KolvarineDesktop/1.0", L"Mozilla/5.0 KolvarineDesktop/1.0"},
        {L"token in the middle", L"Mozilla/5.0 KolvarineDesktop/1.0 Edg/120",
         L"Mozilla/5.0 KolvarineDesktop/1.0 Edg/120"},
        {L"token without its blank", L"Mozilla/5.0;KolvarineDesktop/1.0",
         L"Mozilla/5.0;KolvarineDesktop/1.0 KolvarineDesktop/1.0"},
        {L"token in another case", L"Mozilla/5.0 kolvarinedesktop/1.0",
         L"Mozilla/5.0 kolvarinedesktop/1.0 KolvarineDesktop/1.0"},
        {L"other version", L"Mozilla/5.0 KolvarineDesktop/1.01", L"Mozilla/5.0 KolvarineDesktop/1.01"},
        {L"non-ASCII kept as it is", L"Agente \u00f1 \U0001F600",
         L"Agente \u00f1 \U0001F600 KolvarineDesktop/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.name));
        fake_engine engine;
        engine.settings.user_agent = c.before;
        configure(engine);
        EXPECT_EQ(engine.settings.user_agent, c.after);
        const bool written = std::find(engine.log.calls.begin(), engine.log.calls.end(), "put_UserAgent") !=
                             engine.log.calls.end();
        // put_UserAgent appears in the log only when the value changes; an agent that already
        // carries the token is read but not written back.
        EXPECT_EQ(written, c.before != c.after);
        EXPECT_EQ(engine.webview.navigations.size(), 1u);
    }
}

TEST(EngineConfiguration, EngineWithoutNewerSettingsSkipsOnlyThoseSteps) {
    // A refused query and a query that succeeds with a null object are both treated as the newer
    // settings not being there.
    for (const auto answer : {query_answer::refused, query_answer::null_object}) {
        fake_engine no_user_agent;
        no_user_agent.settings.settings2 = answer;
        no_user_agent.settings.user_agent = L"X";
        configure(no_user_agent);
        // Without the second settings object, both user agent calls are skipped and the agent
        // keeps its old value, while every other step still runs.
        EXPECT_EQ(no_user_agent.log.calls,
                  (std::vector<std::string>{"get_CoreWebView2", "get_Settings", "put_IsStatusBarEnabled",
                                            "put_AreDevToolsEnabled", "put_IsPasswordAutosaveEnabled",
                                            "put_IsGeneralAutofillEnabled", "add_NavigationCompleted",
                                            "add_PermissionRequested", "Navigate"}));
        EXPECT_EQ(no_user_agent.settings.user_agent, L"X");
        EXPECT_TRUE(no_user_agent.only_own_references());

        fake_engine no_autofill;
        no_autofill.settings.settings4 = answer;
        configure(no_autofill);
        // Without the fourth settings object, both the password and the autofill switches are
        // skipped together.
        EXPECT_EQ(
            no_autofill.log.calls,
            (std::vector<std::string>{"get_CoreWebView2", "get_Settings", "put_IsStatusBarEnabled",
                                      "put_AreDevToolsEnabled", "get_UserAgent", "put_UserAgent",
                                      "add_NavigationCompleted", "add_PermissionRequested", "Navigate"}));
        EXPECT_FALSE(no_autofill.settings.password_autosave_enabled.has_value());
        EXPECT_TRUE(no_autofill.only_own_references());
    }
}

TEST(EngineConfiguration, RegisteredHandlersAnswerTheEngineEvents) {
    fake_engine engine;
    configure(engine);

    // A failed first load of the start address reaches the watcher, which knows the local page origin.
    record_last_navigation(std::string(builtin_app_record().start_address));
    engine.webview.source = utf8_to_wide(builtin_app_record().start_address);
    testing::fake_navigation_completed_args failed(engine.log, false,
                                                   COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
    EXPECT_EQ(engine.raise_navigation_completed(&failed), S_OK);
    ASSERT_EQ(engine.webview.navigations.size(), 2u);
    // The failed address travels in the to parameter, percent-encoded: each colon becomes %3A and
    // each slash %2F.
    EXPECT_EQ(wide_to_utf8(engine.webview.navigations[1]),
              "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2F" VESK_SERVICE_HOST
              "%2Fdashboard");

    testing::fake_permission_args camera(engine.log, utf8_to_wide("https://" VESK_SERVICE_HOST "/dashboard"),
                                         COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    EXPECT_EQ(engine.raise_permission_requested(&camera), S_OK);
    // A camera request from the start address's https origin is allowed by the registered
    // permission handler.
    EXPECT_EQ(camera.state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
}

}  // namespace
}  // namespace vesk::engine
