#include "windows/external_opening.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "windows/navigation_policy.h"
#include "windows/never_opened_schemes.h"
#include "windows/popup_policy.h"
#include "windows/window_factory.h"

namespace vesk {
namespace {

// Who asked, as the shells report it.
constexpr shell::request_origin click{.user_gesture = true, .top_level_document = true};
constexpr shell::request_origin script{.top_level_document = true};
constexpr shell::request_origin redirected_click{
    .user_gesture = true, .top_level_document = true, .redirect = true};
constexpr shell::request_origin frame_click{.user_gesture = true};
constexpr shell::request_origin frame_script{};

// Whether the address goes to the system for: a click in the top-level document, its script alone, a server
// redirect after a click, a click in a frame, a frame's script alone.
struct scheme_case {
    std::string address;
    bool click, script, redirected_click, frame_click, frame_script;
};

const std::vector<scheme_case> scheme_cases = {
    // The web: always, the shells only ask for a frame's address when they cannot tell frames apart.
    {"https://example.com/oferta", true, true, true, true, true},
    {"http://example.com/", true, true, true, true, true},
    // Mail, telephone, text messages: as they always went, but never a frame's script alone.
    {"mailto:ventas@example.com", true, true, true, true, false},
    {"tel:+56912345678", true, true, true, true, false},
    {"sms:+56912345678?body=hola", true, true, true, true, false},
    // Other applications' links: only the user's own gesture in the top-level document.
    {"whatsapp://send?text=hola", true, false, false, false, false},
    {"msteams:/l/meetup-join/19%3ameeting", true, false, false, false, false},
    {"zoommtg://zoom.us/join?confno=123", true, false, false, false, false},
    {"webcal://example.com/feriados.ics", true, false, false, false, false},
    {"geo:-33.45,-70.66", true, false, false, false, false},
    {"ftp://files.example/x", true, false, false, false, false},
    {"unknown-app:thing", true, false, false, false, false},
    // Never, wherever it comes from.
    {"ms-msdt:/id PCWDiagnostic /skip force", false, false, false, false, false},
    {"file:///C:/Windows/System32/calc.exe", false, false, false, false, false},
    {"FILE://server/share/x.bat", false, false, false, false, false},
    {"search-ms:query=factura&crumb=location:\\\\evil.example\\share", false, false, false, false, false},
    {"search:query=factura", false, false, false, false, false},
    {"ms-officecmd:{\"id\":3}", false, false, false, false, false},
    {"ms-appinstaller:?source=https://evil.example/x.appinstaller", false, false, false, false, false},
    {"ms-word:ofe|u|https://evil.example/a.docx", false, false, false, false, false},
    {"MS-EXCEL:ofv|u|https://evil.example/b.xlsx", false, false, false, false, false},
    {"ms-powerpoint:ofv|u|https://evil.example/c.pptx", false, false, false, false, false},
    {"shell:startup", false, false, false, false, false},
    {"javascript:alert(1)", false, false, false, false, false},
    {"vbscript:msgbox(1)", false, false, false, false, false},
    {"hcp://system/sysinfo", false, false, false, false, false},
    {"C:/Windows/System32/calc.exe", false, false, false, false, false},
    {"local+tool:run", false, false, false, false, false},
};

TEST(external_opening, hands_each_scheme_over_only_for_the_origins_its_rule_allows) {
    const std::pair<const char*, shell::request_origin> origins[] = {
        {"click", click},
        {"script", script},
        {"redirected click", redirected_click},
        {"frame click", frame_click},
        {"frame script", frame_script},
    };
    for (const scheme_case& c : scheme_cases) {
        const bool expected[] = {c.click, c.script, c.redirected_click, c.frame_click, c.frame_script};
        const std::optional<url::url_record> address = url::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        for (std::size_t i = 0; i < std::size(origins); ++i) {
            EXPECT_EQ(may_open_externally(*address, origins[i].second), expected[i])
                << c.address << " for a " << origins[i].first;
        }
    }
}

// The rule is the one both policies apply: a navigation is cancelled and a pop-up denied either way, and
// only what the rule lets go reaches the opener.
TEST(external_opening, navigations_and_popups_hand_over_exactly_what_the_rule_allows) {
    for (const shell::request_origin origin : {click, script, redirected_click, frame_click, frame_script}) {
        fake::fake_application app;
        ASSERT_TRUE(build_app_window(app, "main", std::nullopt));
        std::vector<std::string> expected;
        for (const scheme_case& c : scheme_cases) {
            if (may_open_externally(*url::parse(c.address), origin))
                expected.push_back("open " + url::serialize(*url::parse(c.address)));
            EXPECT_EQ(app.navigate("main", c.address, origin), shell::navigation_answer::cancel) << c.address;
            EXPECT_EQ(app.request_popup("main", c.address, {}, origin), shell::popup_answer::deny)
                << c.address;
        }
        std::vector<std::string> twice;
        for (const std::string& each : expected) {
            twice.push_back(each);
            twice.push_back(each);
        }
        EXPECT_EQ(app.calls_starting_with("open "), twice);
    }
}

TEST(never_opened_schemes, every_row_is_a_lower_case_scheme_with_a_reason_and_none_is_listed_twice) {
    std::set<std::string_view> seen;
    for (const never_opened_scheme& row : never_opened_schemes) {
        EXPECT_FALSE(row.reason.empty()) << row.scheme;
        EXPECT_TRUE(seen.insert(row.scheme).second) << row.scheme << " is listed twice";
        const std::optional<url::url_record> parsed = url::parse(std::string(row.scheme) + ":x");
        ASSERT_TRUE(parsed) << row.scheme;
        EXPECT_EQ(parsed->scheme, row.scheme) << "not as the parser gives it";
        EXPECT_EQ(never_opened_reason(row.scheme), row.reason);
        for (const std::string_view plain : plainly_opened_schemes)
            EXPECT_NE(row.scheme, plain);
    }
    EXPECT_TRUE(never_opened_reason("c"));
    EXPECT_TRUE(never_opened_reason("local+anything"));
    EXPECT_FALSE(never_opened_reason("whatsapp"));
    EXPECT_FALSE(never_opened_reason("files"));  // whole names only
}

}  // namespace
}  // namespace vesk
