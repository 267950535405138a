/*
 * Drives handle_navigation_completed through engine windows and checks when a failed load is
 * replaced by the local offline page. That happens for a redirecting error status, when the
 * current address is a lower-case https address equal to the last recorded navigation, and when
 * the server sent no HTTP answer. Each watched_window sets the engine's source and records the
 * last navigation. complete() then builds completion args on the same call log, so the tests
 * compare the exact order of engine calls and any navigation made. offline_address is checked
 * separately for its form encoding, and make_load_completion_watcher for carrying its origin.
 */
#include "engine/load_completion_watcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/wide_string.h"
#include "fakes/fake_engine.h"
#include "windows/last_navigation_address.h"

namespace vesk::engine {
namespace {

using testing::fake_engine;
using testing::fake_navigation_completed_args;

// This is the local page origin passed to handler calls, and the offline address is built under
// it.
constexpr std::string_view origin = "http://vesk.localhost";
const std::string dashboard = "https://" VESK_SERVICE_HOST "/dashboard";

// A window whose current address is `source`, with `last` as the latest judged navigation.
struct watched_window {
    // An empty last means the window's own source counts as the last judged navigation, which is
    // the case that allows a redirect.
    explicit watched_window(const std::string& source, const std::string& last = {}) {
        engine.webview.source = utf8_to_wide(source);
        // record_last_navigation takes no window, so every watched_window overwrites the recorded
        // value when it is built, and no test depends on an earlier one.
        record_last_navigation(last.empty() ? source : last);
    }
    HRESULT complete(bool success, int status) {
        // The args write to engine.log, so their reads land in the same call list as the
        // webview's.
        fake_navigation_completed_args args(engine.log, success, status);
        return handle_navigation_completed(&engine.webview, &args, origin);
    }
    fake_engine engine;
};

TEST(LoadCompletionWatcher, RedirectsEveryStatusButCertificateCancelAndCredentialErrors) {
    const std::vector<int> statuses = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,    10,
                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 1000, -1};
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        // Statuses 1 to 5, 14, 17 and 18 are left to the engine. Every other value, including 0
        // and values outside the enumeration such as 1000 and -1, redirects.
        const bool expected = !(status >= 1 && status <= 5) && status != 14 && status != 17 && status != 18;
        EXPECT_EQ(is_redirecting_status(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status)), expected);

        watched_window window(dashboard);
        EXPECT_EQ(window.complete(false, status), S_OK);
        // One navigation for each redirecting status, and none otherwise, shows that the predicate
        // and the handler agree.
        EXPECT_EQ(window.engine.webview.navigations.size(), expected ? 1u : 0u);
    }
}

TEST(LoadCompletionWatcher, OfflineMachineGoesToTheOfflineAddressOfTheStartAddress) {
    watched_window window(dashboard);
    EXPECT_EQ(window.complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED), S_OK);
    // The source is read only after the status has been judged as redirecting, and Navigate is the
    // last call.
    EXPECT_EQ(window.engine.log.calls,
              (std::vector<std::string>{"get_IsSuccess", "get_WebErrorStatus", "get_Source", "Navigate"}));
    ASSERT_EQ(window.engine.webview.navigations.size(), 1u);
    // The failed address goes in the to parameter after offline=1, with ':' and '/'
    // percent-encoded.
    EXPECT_EQ(wide_to_utf8(window.engine.webview.navigations[0]),
              "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2F" VESK_SERVICE_HOST
              "%2Fdashboard");
}

TEST(LoadCompletionWatcher, SuccessNeverRedirectsButBothValuesAreRead) {
    for (const int status : {0, 11, 13, 1000}) {
        watched_window window(dashboard);
        EXPECT_EQ(window.complete(true, status), S_OK);
        // A successful load still reads the error status, but it never reads the source or
        // navigates.
        EXPECT_EQ(window.engine.log.calls, (std::vector<std::string>{"get_IsSuccess", "get_WebErrorStatus"}));
    }
}

TEST(LoadCompletionWatcher, LeavesOtherFailedLoadsToTheEngine) {
    struct leave_case {
        const char* why;
        std::string source;
        std::string last;
    };
    const leave_case cases[] = {
        {"a newer navigation was judged", dashboard, "https://" VESK_SERVICE_HOST "/otra"},
        {"never judged", dashboard, "about:blank"},
        {"comparison is byte for byte", dashboard, "https://" VESK_SERVICE_HOST "/Dashboard"},
        {"trailing difference", dashboard, dashboard + "/"},
        {"plain http", "http://" VESK_SERVICE_HOST "/dashboard", ""},
        {"the offline page itself",
         "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2F" VESK_SERVICE_HOST "%2Fdashboard", ""},
        {"the local loading page", "http://vesk.localhost/index.html", ""},
        {"upper-case scheme", "HTTPS://" VESK_SERVICE_HOST "/", ""},
        {"too short", "https:/", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        watched_window window(c.source, c.last);
        // watched_window treats an empty last as "use the source", so the empty case records the
        // empty address explicitly.
        if (c.source.empty()) record_last_navigation("");
        // DISCONNECTED is a redirecting status, so each case here is left alone because of its
        // address alone.
        EXPECT_EQ(window.complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED), S_OK);
        EXPECT_TRUE(window.engine.webview.navigations.empty());
    }
}

// An HTTP error answer fails the navigation too, with a status the watcher would take for the network; the
// HTTP status (on engines that report it) tells the two apart.
TEST(LoadCompletionWatcher, AnAnswerOfTheServerIsNeverTakenForAnOfflineMachine) {
    struct answer_case {
        const char* what;
        int status;
        std::optional<int>
            http_status;  // nullopt: the engine has no ICoreWebView2NavigationCompletedEventArgs2
        HRESULT read;     // what get_HttpStatusCode answers
        HRESULT outcome;
        bool offline;
    };
    const answer_case cases[] = {
        {"a 404 of a deep link", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404, S_OK, S_OK, false},
        {"a 500 during an incident", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, 500,
         S_OK, S_OK, false},
        {"a 503 with a network-like status", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 503, S_OK, S_OK,
         false},
        {"no answer at all", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0, S_OK, S_OK, true},
        {"an engine without the HTTP status", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, std::nullopt, S_OK,
         S_OK, true},
        {"the status cannot be read", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404, E_UNEXPECTED, E_UNEXPECTED,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watched_window window(dashboard);
        // A failure is injected only for the failing case. Otherwise the args' http_status
        // supplies the value.
        if (FAILED(c.read)) window.engine.log.failures["get_HttpStatusCode"] = c.read;
        fake_navigation_completed_args args(window.engine.log, false, c.status, c.http_status);
        // A failed HTTP status read is returned as is, and no navigation is made, instead of the
        // failure being treated as "no answer".
        EXPECT_EQ(handle_navigation_completed(&window.engine.webview, &args, origin), c.outcome);
        // An HTTP status of 0 and an engine that cannot report the status both count as no answer
        // from the server, so only those cases reach the offline page.
        if (c.offline) {
            ASSERT_EQ(window.engine.webview.navigations.size(), 1u);
            EXPECT_EQ(wide_to_utf8(window.engine.webview.navigations[0]), offline_address(origin, dashboard));
        } else {
            EXPECT_TRUE(window.engine.webview.navigations.empty());
        }
        // A count back at 1 shows that the handler released any interface it queried from the
        // args.
        EXPECT_EQ(args.references, 1u);
    }
    // A successful load is not asked for its HTTP status.
    watched_window loaded(dashboard);
    fake_navigation_completed_args args(loaded.engine.log, true, 0, 200);
    EXPECT_EQ(handle_navigation_completed(&loaded.engine.webview, &args, origin), S_OK);
    // With success reported, the handler stops after the two reads, so get_HttpStatusCode never
    // appears in the log.
    EXPECT_EQ(loaded.engine.log.calls, (std::vector<std::string>{"get_IsSuccess", "get_WebErrorStatus"}));
}

TEST(LoadCompletionWatcher, ReturnsTheFailingEngineCall) {
    struct failure_case {
        const char* failing;
        std::vector<std::string> calls;
    };
    const failure_case cases[] = {
        {"get_IsSuccess", {"get_IsSuccess"}},
        {"get_WebErrorStatus", {"get_IsSuccess", "get_WebErrorStatus"}},
        {"get_Source", {"get_IsSuccess", "get_WebErrorStatus", "get_Source"}},
        {"Navigate", {"get_IsSuccess", "get_WebErrorStatus", "get_Source", "Navigate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        watched_window window(dashboard);
        // Each case fails one call. The log shows that the handler stops at that call and returns
        // its HRESULT, and no navigation is recorded even when Navigate itself fails.
        window.engine.log.failures[c.failing] = E_UNEXPECTED;
        EXPECT_EQ(window.complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT), E_UNEXPECTED);
        EXPECT_EQ(window.engine.log.calls, c.calls);
        EXPECT_TRUE(window.engine.webview.navigations.empty());
    }
}

TEST(LoadCompletionWatcher, WithoutSenderOrArgumentsDoesNothing) {
    fake_engine engine;
    fake_navigation_completed_args args(engine.log, false, 13);
    // A null sender or null args returns S_OK without touching the other argument, so a malformed
    // event is dropped instead of being reported.
    EXPECT_EQ(handle_navigation_completed(nullptr, &args, origin), S_OK);
    EXPECT_EQ(handle_navigation_completed(&engine.webview, nullptr, origin), S_OK);
    EXPECT_TRUE(engine.log.calls.empty());
}

TEST(LoadCompletionWatcher, OfflineAddressCarriesTheFailedAddressFormEncoded) {
    struct encoding_case {
        std::string failed;
        std::string to;
    };
    // The to value is form-encoded: a space becomes '+', '%' becomes %25, each UTF-8 byte gets its
    // own group, '*', '-', '.' and '_' stay as they are, and '~' and '#' are encoded.
    const encoding_case cases[] = {
        {"https://a.example/x y", "https%3A%2F%2Fa.example%2Fx+y"},
        {"https://a.example/100%", "https%3A%2F%2Fa.example%2F100%25"},
        {"https://a.example/\xC3\xB1/\xE2\x82\xAC", "https%3A%2F%2Fa.example%2F%C3%B1%2F%E2%82%AC"},
        {"https://a.example/?a=1&b=2", "https%3A%2F%2Fa.example%2F%3Fa%3D1%26b%3D2"},
        {"https://a.example/~u*-._#f", "https%3A%2F%2Fa.example%2F%7Eu*-._%23f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offline_address(origin, c.failed), "http://vesk.localhost/index.html?offline=1&to=" + c.to);
    }
    // The origin is used as given, whatever its scheme, with /index.html appended.
    EXPECT_EQ(offline_address("vesk://vesk.localhost", "https://a.example/"),
              "vesk://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fa.example%2F");
}

TEST(LoadCompletionWatcher, NonAsciiCurrentAddressIsEncodedFromItsUtf8) {
    // The engine reports the address as a wide string; the page gets one percent group per UTF-8 byte.
    const std::string failed = "https://" VESK_SERVICE_HOST "/caf\xC3\xA9 y m\xC3\xA1s?x=1&y=%";
    // The engine holds the source as a wide string, so this checks that the handler converts it
    // back to UTF-8 before encoding it.
    watched_window window(failed);
    EXPECT_EQ(window.complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET), S_OK);
    ASSERT_EQ(window.engine.webview.navigations.size(), 1u);
    EXPECT_EQ(wide_to_utf8(window.engine.webview.navigations[0]),
              "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2F" VESK_SERVICE_HOST
              "%2Fcaf%C3%A9+y+m%C3%A1s%3Fx%3D1%26y%3D%25");
}

TEST(LoadCompletionWatcher, HandlerObjectUsesItsLocalPageOrigin) {
    // The watcher keeps the origin it was built with for every Invoke, so the offline page below
    // starts under that origin, not the tests' default.
    const auto watcher = make_load_completion_watcher("vesk://vesk.localhost");
    ASSERT_TRUE(watcher);
    watched_window window(dashboard);
    fake_navigation_completed_args args(window.engine.log, false,
                                        COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    EXPECT_EQ(watcher->Invoke(&window.engine.webview, &args), S_OK);
    ASSERT_EQ(window.engine.webview.navigations.size(), 1u);
    EXPECT_TRUE(
        wide_to_utf8(window.engine.webview.navigations[0]).starts_with("vesk://vesk.localhost/index.html?"));
}

}  // namespace
}  // namespace vesk::engine
