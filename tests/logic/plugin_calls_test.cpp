/*
 * Tests the helpers that call plug-in callbacks. initialize_plugins stops at the first failure and
 * names the failing plug-in. tell_window_created, tell_window_event and tell_exit call every
 * plug-in that has the callback: the first two in list order, the exit in reverse.
 */
#include "startup/plugin_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_shell.h"

namespace vesk::shell {
namespace {

// Plug-ins that write what they hear; "broken" fails its initialisation, "quiet" has no callbacks at all.
std::vector<plugin> listening_plugins(std::vector<std::string>& heard) {
    std::vector<plugin> plugins;
    // The loop copies each name so that every lambda captures its own. heard is captured by
    // reference, so it must outlive the returned plug-ins.
    for (const std::string name : {"first", "quiet", "broken", "last"}) {
        // All four callbacks start null. "quiet" keeps them that way, so every helper must skip a
        // missing callback.
        plugin each{name, nullptr, nullptr, nullptr, nullptr};
        if (name == "quiet") {
            plugins.push_back(each);
            continue;
        }
        each.initialize = [&heard, name](application&) -> status {
            heard.push_back("initialize " + name);
            if (name == "broken") return error{"no lock"};
            return {};
        };
        each.window_created = [&heard, name](application&, window& created) {
            heard.push_back("created " + name + " " + std::string(created.label()));
        };
        each.window_event = [&heard, name](application&, window&, const window_event& event) {
            heard.push_back("event " + name + " " + std::to_string(event.position.x));
        };
        each.exit = [&heard, name](application&) { heard.push_back("exit " + name); };
        plugins.push_back(each);
    }
    return plugins;
}

TEST(plugin_calls, initialisation_stops_at_the_first_failure_and_names_the_plugin) {
    fake::fake_application app;
    std::vector<std::string> heard;
    const status outcome = initialize_plugins(app, listening_plugins(heard));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.err().message, "plug-in broken: no lock");
    // "quiet" has no initialize and is skipped, and "last" is never reached once "broken" fails.
    EXPECT_EQ(heard, (std::vector<std::string>{"initialize first", "initialize broken"}));
}

// The exit goes backwards: the guard, registered first, lets go after the window state is written.
TEST(plugin_calls, every_later_step_reaches_each_listening_plugin_in_order_and_the_exit_backwards) {
    fake::fake_application app;
    window_settings settings;
    settings.label = "main";
    ASSERT_TRUE(app.build_window(settings));
    window* main = app.find_window("main");
    ASSERT_NE(main, nullptr);
    std::vector<std::string> heard;
    const std::vector<plugin> plugins = listening_plugins(heard);

    tell_window_created(app, *main, plugins);
    tell_window_event(app, *main, window_event{window_event_kind::moved, {40, 30}, {}}, plugins);
    tell_exit(app, plugins);
    // "broken" still hears the later steps even though its initialisation failed, because these
    // helpers take the list as given.
    EXPECT_EQ(heard, (std::vector<std::string>{"created first main", "created broken main",
                                               "created last main", "event first 40", "event broken 40",
                                               "event last 40", "exit last", "exit broken", "exit first"}));
}

}  // namespace
}  // namespace vesk::shell
