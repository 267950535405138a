#include "shell_gtk/initial_placement.h"

#include <gtest/gtest.h>

namespace vesk::shell_gtk {
namespace {

struct placement_case {
    const char* what;
    placement_request asked;
    placement_seen seen;
    bool granted;
};

TEST(initial_placement, is_granted_only_once_the_window_manager_has_acted) {
    const placement_request maximized{true, shell::point{210, 130}, {1000, 700}};
    const placement_request placed{false, shell::point{210, 130}, {1000, 700}};
    const placement_request unplaced{false, std::nullopt, {1000, 700}};
    const placement_case cases[] = {
        {"not mapped yet", placed, {false, false, {210, 130}, {1000, 700}, true}, false},
        // GDK reads a window asking to open maximised as maximised before the window manager has sized it.
        {"maximised in name only", maximized, {true, true, {0, 0}, {1000, 700}, true}, false},
        {"maximised and sized", maximized, {true, true, {0, 0}, {1600, 959}, false}, true},
        {"left normal", maximized, {true, false, {210, 130}, {1000, 700}, true}, false},
        // kwin_x11 maps a window at the screen's corner first and places it a moment later.
        {"mapped at the corner", placed, {true, false, {0, -41}, {1000, 700}, false}, false},
        {"at its place", placed, {true, false, {210, 130}, {1000, 700}, false}, true},
        {"at its place, another size", placed, {true, false, {210, 130}, {800, 600}, true}, false},
        {"maximised instead", placed, {true, true, {0, 0}, {1600, 959}, true}, false},
        {"no place asked, not yet placed", unplaced, {true, false, {0, 0}, {1000, 700}, false}, false},
        {"no place asked, placed", unplaced, {true, false, {300, 150}, {1000, 700}, true}, true},
    };
    for (const placement_case& c : cases)
        EXPECT_EQ(placement_granted(c.asked, c.seen), c.granted) << c.what;
}

}  // namespace
}  // namespace vesk::shell_gtk
