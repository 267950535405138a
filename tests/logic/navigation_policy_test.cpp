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

url::url_record parsed(std::string_view text) {
    std::optional<url::url_record> address = url::parse(text);
    if (!address) ADD_FAILURE() << "does not parse: " << text;
    return address.value_or(url::url_record{});
}

struct navigation_case {
    std::string address;
    std::string serialized;  // what is recorded and, when external, opened
    shell::navigation_answer answer;
    bool opened;
};

TEST(navigation_policy, records_every_address_before_answering_and_opens_only_external_ones) {
    const std::string service = "https://" VESK_SERVICE_HOST;
    const std::string payment = "https://www." + std::string(payment_domains[0]);
    const std::vector<navigation_case> cases = {
        {service + "/dashboard", service + "/dashboard", shell::navigation_answer::allow, false},
        {"HTTPS://" VESK_SERVICE_HOST ":443/dashboard", service + "/dashboard",
         shell::navigation_answer::allow, false},
        {"http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fx",
         "http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fx", shell::navigation_answer::allow,
         false},
        {"about:blank", "about:blank", shell::navigation_answer::allow, false},
        {payment + "/checkout", payment + "/checkout", shell::navigation_answer::allow, false},
        {"https://example.com/a b", "https://example.com/a%20b", shell::navigation_answer::cancel, true},
        {"mailto:ventas@example.com", "mailto:ventas@example.com", shell::navigation_answer::cancel, true},
        {"tel:+56912345678", "tel:+56912345678", shell::navigation_answer::cancel, true},
        {"https://" VESK_SERVICE_HOST ".evil.com/", "https://" VESK_SERVICE_HOST ".evil.com/",
         shell::navigation_answer::cancel, true},
        // Never handed to the operating system, but still kept out of the window and still recorded.
        {"file:///C:/Windows/System32/calc.exe", "file:///C:/Windows/System32/calc.exe",
         shell::navigation_answer::cancel, false},
        {"FILE://server/share/x.bat", "file://server/share/x.bat", shell::navigation_answer::cancel, false},
    };

    for (const navigation_case& c : cases) {
        SCOPED_TRACE(c.address);
        fake::fake_application app;
        std::optional<std::string> recorded_when_opened;
        app.on_open = [&](std::string_view) { recorded_when_opened = last_navigation(); };
        record_last_navigation("before");

        EXPECT_EQ(judge_navigation(app, parsed(c.address)), c.answer);
        EXPECT_EQ(last_navigation(), c.serialized);
        if (c.opened) {
            EXPECT_EQ(app.calls(), (std::vector<std::string>{"open " + c.serialized}));
            EXPECT_EQ(recorded_when_opened, c.serialized);
        } else {
            EXPECT_TRUE(app.calls().empty());
        }
    }
}

TEST(navigation_policy, cancels_even_when_opening_fails) {
    fake::fake_application app;
    app.fail("open", "no program for this scheme");
    EXPECT_EQ(judge_navigation(app, parsed("unknown-app:thing")), shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"open unknown-app:thing"}));
    EXPECT_EQ(last_navigation(), "unknown-app:thing");
}

TEST(navigation_policy, opens_the_same_foreign_address_each_time) {
    fake::fake_application app;
    const shell::navigation_hook hook = navigation_policy(app);
    EXPECT_EQ(hook(parsed("https://example.com/")), shell::navigation_answer::cancel);
    EXPECT_EQ(hook(parsed("https://example.com/")), shell::navigation_answer::cancel);
    EXPECT_EQ(app.calls(), std::vector<std::string>(2, "open https://example.com/"));
}

}  // namespace
}  // namespace vesk
