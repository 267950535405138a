#include "shell_gtk/decided_navigations.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::shell_gtk {
namespace {

void expect_origin(const shell::request_origin& origin, bool gesture, bool redirect) {
    EXPECT_EQ(origin.user_gesture, gesture);
    EXPECT_TRUE(origin.top_level_document);
    EXPECT_EQ(origin.redirect, redirect);
}

TEST(decided_navigations, the_top_level_request_gets_the_latest_decision_for_its_address_once) {
    decided_navigations decided;
    // A frame's click on the address (never requested), then the page's own script to the same address.
    decided.decided("whatsapp://send?text=a", true, false);
    decided.decided("sms:+56912345678", false, false);
    decided.decided("whatsapp://send?text=a", false, false);
    expect_origin(decided.top_level_request("whatsapp://send?text=a"), false, false);
    // Taken with every older decision for it: a second request for it was never decided.
    expect_origin(decided.top_level_request("whatsapp://send?text=a"), false, false);
    decided.decided("whatsapp://send?text=a", true, true);
    expect_origin(decided.top_level_request("whatsapp://send?text=a"), true, true);
    expect_origin(decided.top_level_request("sms:+56912345678"), false, false);
}

TEST(decided_navigations, keeps_only_the_newest_entries_and_forgets_them_with_the_document) {
    decided_navigations decided;
    decided.decided("app:first", true, false);
    for (std::size_t i = 0; i < decided_navigations::capacity; ++i)
        decided.decided("app:" + std::to_string(i), true, false);
    expect_origin(decided.top_level_request("app:first"), false, false);  // pushed out
    expect_origin(decided.top_level_request("app:0"), true, false);
    decided.clear();
    expect_origin(decided.top_level_request("app:1"), false, false);
}

}  // namespace
}  // namespace vesk::shell_gtk
