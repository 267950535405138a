/*
 * Checks handle_permission_request. It reads the requesting address and the permission kind on
 * every request. It sets the state to allow for camera and clipboard-read requests whose host is
 * the service host or one of its subdomains, in any letter case and on any port, and leaves the
 * state unset otherwise. Failing engine calls are returned unchanged with no state written, and
 * make_permission_handler wraps the same decision in a handler object.
 */
#include "engine/engine_permission_handler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "engine/wide_string.h"
#include "fakes/fake_engine.h"

namespace vesk::engine {
namespace {

using testing::call_log;
using testing::fake_permission_args;

// Lets a case check that host matching ignores letter case.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct permission_case {
    std::string address;
    COREWEBVIEW2_PERMISSION_KIND kind;
    bool granted;
};

TEST(EnginePermissionHandler, GrantsCameraAndClipboardReadToServiceHostsOnly) {
    const std::string service = VESK_SERVICE_HOST;
    // The refused rows put the service name where a plain substring search would find it. It
    // appears glued to another label, as the start of a foreign host, in the query, and in the
    // path after user info. Each must be refused, because only the parsed host counts.
    const permission_case cases[] = {
        {"https://" + service + "/dashboard", COREWEBVIEW2_PERMISSION_KIND_CAMERA, true},
        {"https://" + service + "/dashboard", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, true},
        {"https://" + service + ":8443/x", COREWEBVIEW2_PERMISSION_KIND_CAMERA, true},
        {"https://caja." + service + "/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, true},
        {"https://" + upper(service) + "/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, true},
        // http pages of the service pass the host test too: the engine does not offer the camera to them
        // anyway.
        {"http://" + service + "/", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, true},
        {"https://" + service + "/", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, false},
        {"https://" + service + "/", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false},
        {"https://" + service + "/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, false},
        {"https://" + service + "/", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, false},
        {"https://" + service + "/", static_cast<COREWEBVIEW2_PERMISSION_KIND>(13), false},
        {"https://evil" + service + "/", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, false},
        {"https://" + service + ".evil.example/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"https://evil.example/?h=" + service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"https://user@evil.example/" + service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"not a url", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"https://", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"file:///C:/dashboard", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
        {"http://vesk.localhost/index.html", COREWEBVIEW2_PERMISSION_KIND_CAMERA, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " kind " + std::to_string(c.kind));
        call_log log;
        // Each case gets its own log, so call lists do not build up across cases.
        fake_permission_args args(log, utf8_to_wide(c.address), c.kind);
        EXPECT_EQ(handle_permission_request(&args), S_OK);
        // The kind is read whatever the origin; only a grant writes the state, and nothing ever denies.
        EXPECT_EQ(log.calls, c.granted
                                 ? (std::vector<std::string>{"get_Uri", "get_PermissionKind", "put_State"})
                                 : (std::vector<std::string>{"get_Uri", "get_PermissionKind"}));
        // state stays nullopt unless put_State was called, which separates "left unanswered" from
        // an explicit answer.
        EXPECT_EQ(args.state, c.granted ? std::optional(COREWEBVIEW2_PERMISSION_STATE_ALLOW) : std::nullopt);
        // A count left at 1 shows that the handler keeps no reference to the args after it
        // returns.
        EXPECT_EQ(args.references, 1u);
    }
}

TEST(EnginePermissionHandler, ReturnsTheFailingEngineCallAndLeavesTheRequestAlone) {
    const std::wstring service_page = utf8_to_wide("https://" VESK_SERVICE_HOST "/");
    struct failure_case {
        const char* failing;
        std::vector<std::string> calls;
    };
    const failure_case cases[] = {
        {"get_Uri", {"get_Uri"}},
        {"get_PermissionKind", {"get_Uri", "get_PermissionKind"}},
        {"put_State", {"get_Uri", "get_PermissionKind", "put_State"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        call_log log;
        // The request is a camera request from the service, which would otherwise be granted, so
        // every listed call is reached before the injected failure.
        log.failures[c.failing] = E_ACCESSDENIED;
        fake_permission_args args(log, service_page, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
        EXPECT_EQ(handle_permission_request(&args), E_ACCESSDENIED);
        EXPECT_EQ(log.calls, c.calls);
        // Even when put_State itself fails, no state is recorded.
        EXPECT_FALSE(args.state.has_value());
    }

    // A foreign page's kind is read too, so a failing read is reported for it as well.
    call_log log;
    log.failures["get_PermissionKind"] = E_FAIL;
    fake_permission_args foreign(log, L"https://evil.example/", COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    EXPECT_EQ(handle_permission_request(&foreign), E_FAIL);
}

TEST(EnginePermissionHandler, WithoutArgumentsDoesNothing) {
    // A null argument returns S_OK without reading anything.
    EXPECT_EQ(handle_permission_request(nullptr), S_OK);
}

TEST(EnginePermissionHandler, HandlerObjectForwardsToTheDecision) {
    const auto handler = make_permission_handler();
    ASSERT_TRUE(handler);
    call_log log;
    fake_permission_args args(log, utf8_to_wide("https://" VESK_SERVICE_HOST "/"),
                              COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ);
    // Invoke ignores the sender, which is null here, and hands the args to the same decision. Null
    // args are then ignored, just as in the plain function.
    EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
    EXPECT_EQ(args.state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace vesk::engine
