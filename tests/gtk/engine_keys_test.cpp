/*
 * Tests two key helpers: engine_key_of, which maps a GDK keyval and modifier mask to an engine_key
 * or to std::nullopt when the page keeps the key, and next_zoom_level, which moves a zoom factor
 * one step along a fixed ladder. Both run as table tests whose rows name themselves in failure
 * messages.
 */
#include "shell_gtk/engine_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::shell_gtk {
namespace {

// One table row: `what` labels a failing row, and an empty `expected` means the key stays with the
// page.
struct key_case {
    const char* what;
    guint keyval;
    int modifiers;
    std::optional<engine_key> expected;
};

TEST(engine_keys, maps_the_keys_a_windows_user_has_and_leaves_the_rest_to_the_page) {
    constexpr int ctrl = GDK_CONTROL_MASK;
    constexpr int alt = GDK_MOD1_MASK;
    constexpr int shift = GDK_SHIFT_MASK;
    // Caps Lock and Num Lock never change the answer, and Shift is tolerated for reload and
    // zoom-in, but Ctrl+Shift+P and Alt+Shift+Left go to the page.
    const key_case cases[] = {
        {"F5", GDK_KEY_F5, 0, engine_key::reload},
        {"Ctrl+R", GDK_KEY_r, ctrl, engine_key::reload},
        {"Ctrl+Shift+R", GDK_KEY_R, ctrl | shift, engine_key::reload},
        {"Shift+F5", GDK_KEY_F5, shift, engine_key::reload},
        {"Ctrl+R with Caps Lock", GDK_KEY_R, ctrl | GDK_LOCK_MASK, engine_key::reload},
        {"Ctrl+plus (Shift on the layout)", GDK_KEY_plus, ctrl | shift, engine_key::zoom_in},
        {"Ctrl+= unshifted", GDK_KEY_equal, ctrl, engine_key::zoom_in},
        {"Ctrl+keypad plus", GDK_KEY_KP_Add, ctrl, engine_key::zoom_in},
        {"Ctrl+minus", GDK_KEY_minus, ctrl, engine_key::zoom_out},
        {"Ctrl+keypad minus", GDK_KEY_KP_Subtract, ctrl, engine_key::zoom_out},
        {"Ctrl+0", GDK_KEY_0, ctrl, engine_key::zoom_reset},
        {"Ctrl+keypad 0", GDK_KEY_KP_0, ctrl, engine_key::zoom_reset},
        {"Ctrl+P", GDK_KEY_p, ctrl, engine_key::print},
        {"Alt+Left", GDK_KEY_Left, alt, engine_key::back},
        {"Alt+Right", GDK_KEY_Right, alt, engine_key::forward},
        {"Num Lock does not count", GDK_KEY_Left, alt | GDK_MOD2_MASK, engine_key::back},
        // The page's own keys.
        {"plain R", GDK_KEY_r, 0, std::nullopt},
        {"plain minus", GDK_KEY_minus, 0, std::nullopt},
        {"Left alone", GDK_KEY_Left, 0, std::nullopt},
        {"Ctrl+Left (word left)", GDK_KEY_Left, ctrl, std::nullopt},
        {"Ctrl+Alt+Left", GDK_KEY_Left, ctrl | alt, std::nullopt},
        {"Ctrl+Alt+P", GDK_KEY_p, ctrl | alt, std::nullopt},
        {"Ctrl+C", GDK_KEY_c, ctrl, std::nullopt},
        {"Ctrl+Shift+P", GDK_KEY_P, ctrl | shift, std::nullopt},
        {"Alt+Shift+Left", GDK_KEY_Left, alt | shift, std::nullopt},
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(engine_key_of(c.keyval, static_cast<GdkModifierType>(c.modifiers)), c.expected) << c.what;
    }
}

TEST(engine_keys, zoom_steps_along_the_ladder_and_holds_at_its_ends) {
    struct zoom_case {
        double from;
        bool in;
        double expected;
    };
    // 1.17 lies between rungs 1.10 and 1.25, so it steps to either one. 1.0999 counts as the 1.10
    // rung, so zooming in goes to 1.25. Values off the ladder snap to an end: 9.0 zoomed out gives
    // 5.00, and 0.1 zoomed in gives 0.25.
    const zoom_case cases[] = {
        {1.00, true, 1.10},   {1.10, true, 1.25},       {1.00, false, 0.90}, {0.90, false, 0.80},
        {5.00, true, 5.00},   {0.25, false, 0.25},      {1.17, true, 1.25},  {1.17, false, 1.10},
        {1.0999, true, 1.25}, {0.6700001, false, 0.50}, {9.0, false, 5.00},  {0.1, true, 0.25},
    };
    for (const zoom_case& c : cases) {
        EXPECT_DOUBLE_EQ(next_zoom_level(c.from, c.in), c.expected) << c.from << (c.in ? " in" : " out");
    }
}

}  // namespace
}  // namespace vesk::shell_gtk
