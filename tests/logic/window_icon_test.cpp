/*
 * Checks that icon pixels in blue, green, red, alpha order become red, green, blue, alpha, and
 * that the alpha comes from a separate mask when every colour alpha is zero. It also checks that
 * sizes and buffers that do not fit are refused. icon_needs_mask decides from the colour bytes
 * alone whether the mask is used.
 */
#include "startup/window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vesk {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(window_icon, keeps_the_colour_alpha_and_swaps_blue_and_red) {
    const bytes bgra = {1, 2, 3, 4, 5, 6, 7, 0};  // one pixel with alpha is enough to trust the alpha
    const bytes mask = {0xFF, 0xFF, 0xFF, 0};     // of the wrong size, and not read
    ASSERT_FALSE(icon_needs_mask(bgra));
    const result<bytes> rgba = icon_pixels_to_rgba(bgra, mask, 2, 1);
    ASSERT_TRUE(rgba.has_value()) << rgba.err().message;
    // Worked case: the first pixel 1, 2, 3, 4 becomes 3, 2, 1, 4, with its alpha kept. The second
    // pixel keeps its zero alpha.
    EXPECT_EQ(*rgba, (bytes{3, 2, 1, 4, 7, 6, 5, 0}));
}

TEST(window_icon, takes_the_alpha_from_the_mask_when_every_alpha_is_zero) {
    // 2 by 2, top row first. Mask pixels: clear, set, clear with only its fourth byte set, set in one
    // channel.
    const bytes bgra = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};
    const bytes mask = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0x01, 0, 0};
    ASSERT_TRUE(icon_needs_mask(bgra));
    const result<bytes> rgba = icon_pixels_to_rgba(bgra, mask, 2, 2);
    ASSERT_TRUE(rgba.has_value()) << rgba.err().message;
    // A clear mask pixel gives alpha 255, and any set byte among its first three gives 0. The
    // third pixel shows that a set fourth mask byte does not count.
    EXPECT_EQ(*rgba, (bytes{30, 20, 10, 255, 60, 50, 40, 0, 90, 80, 70, 255, 3, 2, 1, 0}));
}

TEST(window_icon, refuses_pixels_that_do_not_fit_the_size) {
    const bytes no_alpha = {1, 2, 3, 0};
    const bytes mask = {0, 0, 0, 0};
    struct bad_case {
        const char* why;
        bytes pixels;
        bytes mask;
        std::uint32_t width, height;
    };
    const bad_case cases[] = {
        {"no width", {}, {}, 0, 1},
        {"no height", {}, {}, 1, 0},
        {"short colour buffer", {1, 2, 3}, mask, 1, 1},
        {"long colour buffer", {1, 2, 3, 4, 5, 6, 7, 8}, {}, 1, 1},
        {"mask needed but absent", no_alpha, {}, 1, 1},
        {"mask of another size", no_alpha, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
        {"size beyond the buffer", no_alpha, mask, 65536, 65536},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.why);
        const result<bytes> rgba = icon_pixels_to_rgba(c.pixels, c.mask, c.width, c.height);
        ASSERT_FALSE(rgba.has_value());
        EXPECT_FALSE(rgba.err().message.empty());
    }
}

}  // namespace
}  // namespace vesk
