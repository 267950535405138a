#include "shell_gtk/top_level_navigation.h"

#include <gtest/gtest.h>

namespace vesk::shell_gtk {
namespace {

navigation_facts facts(void (*set)(navigation_facts&)) {
    navigation_facts made;
    set(made);
    return made;
}

TEST(top_level_navigation, redirect_hops_follow_their_fetch_destination) {
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) {
                  f.redirect = true;
                  f.fetch_destination = "document";
              })),
              navigation_frame::top_level);
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) {
                  f.redirect = true;
                  f.fetch_destination = "iframe";
              })),
              navigation_frame::frame);
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) {
                  f.redirect = true;
                  f.request_is_view_address = true;
              })),
              navigation_frame::top_level);
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) { f.redirect = true; })),
              navigation_frame::frame);
}

TEST(top_level_navigation, fresh_navigations) {
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) {
                  f.request_is_view_address = true;
                  f.shell_load_pending = true;
              })),
              navigation_frame::top_level);
    // A frame whose address happens to equal the page's is not the shell's load once that load was seen.
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) { f.request_is_view_address = true; })),
              navigation_frame::undecided);
    EXPECT_EQ(classify_navigation(facts([](navigation_facts& f) { f.user_click = true; })),
              navigation_frame::top_level);
    EXPECT_EQ(classify_navigation(navigation_facts{}), navigation_frame::undecided);
}

TEST(navigation_journal, the_start_belongs_to_a_judged_navigation_when_there_is_one) {
    navigation_journal journal;
    journal.record("https://a/", true);
    journal.record("https://frame/", false);
    EXPECT_EQ(journal.take_unjudged_start(), std::nullopt);
    EXPECT_EQ(journal.take_unjudged_start(), std::nullopt);  // cleared
}

TEST(navigation_journal, an_unjudged_start_is_the_newest_fresh_navigation) {
    navigation_journal journal;
    journal.record("https://frame/", false);
    journal.record("https://page/next", false);
    EXPECT_EQ(journal.take_unjudged_start(), "https://page/next");
}

TEST(navigation_journal, a_click_that_turned_out_to_be_a_frame_is_forgotten) {
    navigation_journal journal;
    journal.record("https://frame/clicked", true);
    journal.record("https://page/script", false);
    journal.forget("https://frame/clicked");
    EXPECT_EQ(journal.take_unjudged_start(), "https://page/script");
}

}  // namespace
}  // namespace vesk::shell_gtk
