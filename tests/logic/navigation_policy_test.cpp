/*
 * Tests judge_navigation and the navigation_policy hook against the fake application. Every
 * address is stored as the last navigation before any answer is given. Addresses of the service,
 * the local pages, about:blank and the first payment domain stay in the window. Other addresses
 * that parse are cancelled and handed to the opener, and those that do not parse are cancelled and
 * opened nowhere. The fake records each open and runs on_open inside it, which is how the tests
 * see what was stored at that moment.
 */
#include "windows/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "startup/app_record.h"
#include "windows/address_classification.h"
#include "windows/last_navigation_address.h"

namespace vesk {
namespace {

// One address and what should follow from it. recorded is the normalised form, so an upper-case
// HTTPS address with the service host and ":443" is expected back as lower-case https without the
// default port, and a space becomes %20.
struct navigation_case {
    std::string address;
    std::string recorded;  // the last navigation address afterwards and, when opened, what is handed over
    shell::navigation_answer answer;
    bool opened;
};

// Each case gets a fresh application, so calls from one case cannot leak into the next.
void check(const std::vector<navigation_case>& cases) {
    for (const navigation_case& c : cases) {
        SCOPED_TRACE(c.address);
        fake::fake_application app;
        std::optional<std::string> recorded_when_opened;
        // Captures the stored address at the moment open runs, which proves the record is written
        // before the address leaves the program.
        app.on_open = [&](std::string_view) { recorded_when_opened = last_navigation(); };
        // The last navigation outlives the application. Seeding it with a known value makes a case
        // that forgets to record fail, instead of passing on the previous case's value.
        record_last_navigation("before");

        EXPECT_EQ(judge_navigation(app, std::string_view(c.address), fake::fake_application::user_click),
                  c.answer);
        EXPECT_EQ(last_navigation(), c.recorded);
        if (c.opened) {
            // Exactly one open, and it carries the normalised address rather than the text the
            // engine gave.
            EXPECT_EQ(app.calls(), (std::vector<std::string>{"open " + c.recorded}));
            EXPECT_EQ(recorded_when_opened, c.recorded);
        } else {
            EXPECT_TRUE(app.calls().empty());
        }
    }
}

TEST(navigation_policy, records_every_address_before_answering_and_opens_only_external_ones) {
    const std::string service = "https://" VESK_SERVICE_HOST;
    const std::string payment = "https://www." + std::string(payment_domains[0]);
    check({
        {service + "/dashboard", service + "/dashboard", shell::navigation_answer::allow, false},
        {"HTTPS://" VESK_SERVICE_HOST ":443/dashboard", service + "/dashboard",
         shell::navigation_answer::allow, false},
        {"http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fx",
         "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fx", shell::navigation_answer::allow,
         false},
        {"about:blank", "about:blank", shell::navigation_answer::allow, false},
        {payment + "/checkout", payment + "/checkout", shell::navigation_answer::allow, false},
        {"https://example.com/a b", "https://example.com/a%20b", shell::navigation_answer::cancel, true},
        {"https://" VESK_SERVICE_HOST ".evil.com/", "https://" VESK_SERVICE_HOST ".evil.com/",
         shell::navigation_answer::cancel, true},
        // An ASCII host whose Punycode does not decode is a host like any other: foreign, so opened outside.
        {"https://xn--a.evil.example/", "https://xn--a.evil.example/", shell::navigation_answer::cancel,
         true},
    });
}

// The engines load addresses the parser rejects; such a navigation never shows in the window and reaches no
// other program.
TEST(navigation_policy, cancels_an_address_that_does_not_parse_and_hands_it_to_nobody) {
    check({
        {"https://exa mple.com/", "https://exa mple.com/", shell::navigation_answer::cancel, false},
        {"https://[::1/", "https://[::1/", shell::navigation_answer::cancel, false},
        {"https://example.com:99999/", "https://example.com:99999/", shell::navigation_answer::cancel, false},
        {"https://evil.example%2f" VESK_SERVICE_HOST "/", "https://evil.example%2f" VESK_SERVICE_HOST "/",
         shell::navigation_answer::cancel, false},
        {"relative/only", "relative/only", shell::navigation_answer::cancel, false},
        {"", "", shell::navigation_answer::cancel, false},
    });

    // The hook the windows get decides the same way.
    fake::fake_application app;
    EXPECT_EQ(navigation_policy(app)("https://exa mple.com/", fake::fake_application::user_click),
              shell::navigation_answer::cancel);
    EXPECT_TRUE(app.calls().empty());
}

TEST(navigation_policy, cancels_even_when_opening_fails) {
    fake::fake_application app;
    // The fake still records the open before it returns the injected failure. So the call shows
    // up, and the answer must still be cancel.
    app.fail("open", "no program for this scheme");
    EXPECT_EQ(judge_navigation(app, std::string_view("mailto:ventas@example.com"),
                               fake::fake_application::user_click),
              shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"open mailto:ventas@example.com"}));
    EXPECT_EQ(last_navigation(), "mailto:ventas@example.com");
}

// The hook keeps no memory of earlier answers: one hook, asked twice, opens the same address
// twice.
TEST(navigation_policy, opens_the_same_foreign_address_each_time) {
    fake::fake_application app;
    const shell::navigation_hook hook = navigation_policy(app);
    EXPECT_EQ(hook("https://example.com/", fake::fake_application::user_click),
              shell::navigation_answer::cancel);
    EXPECT_EQ(hook("https://example.com/", fake::fake_application::user_click),
              shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), std::vector<std::string>(2, "open https://example.com/"));
}

}  // namespace
}  // namespace vesk
