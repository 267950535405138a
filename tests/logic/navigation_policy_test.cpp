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

struct navigation_case {
    std::string address;
    std::string recorded;  // the last navigation address afterwards and, when opened, what is handed over
    shell::navigation_answer answer;
    bool opened;
};

void check(const std::vector<navigation_case>& cases) {
    for (const navigation_case& c : cases) {
        SCOPED_TRACE(c.address);
        fake::fake_application app;
        std::optional<std::string> recorded_when_opened;
        app.on_open = [&](std::string_view) { recorded_when_opened = last_navigation(); };
        record_last_navigation("before");

        EXPECT_EQ(judge_navigation(app, std::string_view(c.address)), c.answer);
        EXPECT_EQ(last_navigation(), c.recorded);
        if (c.opened) {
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

// Only the web, mail, telephone and text-message schemes reach the operating system. The rest are kept out of
// the window, recorded, and handed to nobody: their handlers can run programs on the user's machine.
TEST(navigation_policy, hands_only_the_listed_schemes_to_the_system) {
    check({
        {"http://example.com/", "http://example.com/", shell::navigation_answer::cancel, true},
        {"mailto:ventas@example.com", "mailto:ventas@example.com", shell::navigation_answer::cancel, true},
        {"MAILTO:ventas@example.com?subject=Hola", "mailto:ventas@example.com?subject=Hola",
         shell::navigation_answer::cancel, true},
        {"tel:+56912345678", "tel:+56912345678", shell::navigation_answer::cancel, true},
        {"sms:+56912345678?body=hola", "sms:+56912345678?body=hola", shell::navigation_answer::cancel, true},
        {"file:///C:/Windows/System32/calc.exe", "file:///C:/Windows/System32/calc.exe",
         shell::navigation_answer::cancel, false},
        {"FILE://server/share/x.bat", "file://server/share/x.bat", shell::navigation_answer::cancel, false},
        {"ms-msdt:/id PCWDiagnostic /skip force", "ms-msdt:/id%20PCWDiagnostic%20/skip%20force",
         shell::navigation_answer::cancel, false},
        {"search-ms:query=factura&crumb=location:\\\\evil.example\\share",
         "search-ms:query=factura&crumb=location:\\\\evil.example\\share", shell::navigation_answer::cancel,
         false},
        {"ms-officecmd:{\"id\":3}", "ms-officecmd:{\"id\":3}", shell::navigation_answer::cancel, false},
        {"ms-appinstaller:?source=https://evil.example/x.appinstaller",
         "ms-appinstaller:?source=https://evil.example/x.appinstaller", shell::navigation_answer::cancel,
         false},
        {"ftp://files.example/x", "ftp://files.example/x", shell::navigation_answer::cancel, false},
        {"javascript:alert(1)", "javascript:alert(1)", shell::navigation_answer::cancel, false},
        {"unknown-app:thing", "unknown-app:thing", shell::navigation_answer::cancel, false},
        {"httpx://example.com/", "httpx://example.com/", shell::navigation_answer::cancel, false},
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
    EXPECT_EQ(navigation_policy(app)("https://exa mple.com/"), shell::navigation_answer::cancel);
    EXPECT_TRUE(app.calls().empty());
}

TEST(navigation_policy, cancels_even_when_opening_fails) {
    fake::fake_application app;
    app.fail("open", "no program for this scheme");
    EXPECT_EQ(judge_navigation(app, std::string_view("mailto:ventas@example.com")),
              shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"open mailto:ventas@example.com"}));
    EXPECT_EQ(last_navigation(), "mailto:ventas@example.com");
}

TEST(navigation_policy, opens_the_same_foreign_address_each_time) {
    fake::fake_application app;
    const shell::navigation_hook hook = navigation_policy(app);
    EXPECT_EQ(hook("https://example.com/"), shell::navigation_answer::cancel);
    EXPECT_EQ(hook("https://example.com/"), shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), std::vector<std::string>(2, "open https://example.com/"));
}

}  // namespace
}  // namespace vesk
