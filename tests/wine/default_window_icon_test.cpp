// The default window icon made from the program's icon resource, linked into this test program as into the
// program itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "logo_art.h"
#include "shell_win32/default_window_icon.h"

namespace vesk::test {
namespace {

// Every size stored in the icon comes back as exactly the artwork it was rendered from: the BMP images and
// the PNG image alike, with their alpha, in RGBA order.
TEST(default_window_icon, each_stored_size_gives_the_artwork_in_rgba) {
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        auto image = win32::load_icon_resource(GetModuleHandleW(nullptr), win32::program_icon_id, size, size);
        ASSERT_TRUE(image.has_value()) << size << ": " << image.err().message;
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(size));
        EXPECT_TRUE(image->pixels == tools::render_logo(size)) << "pixels differ at " << size;
    }
}

TEST(default_window_icon, takes_the_size_the_system_reports) {
    const auto icon = load_default_window_icon();
    ASSERT_TRUE(icon.has_value());
    const auto extent = static_cast<std::uint32_t>(win32::icon_extent(GetSystemMetrics(SM_CXICON)));
    EXPECT_EQ(icon->width, extent);
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(win32::icon_extent(GetSystemMetrics(SM_CYICON))));
    EXPECT_EQ(icon->pixels.size(), std::size_t{extent} * icon->height * 4);
}

// The small icon is an image of the small size, not the big icon the system would shrink on each paint.
TEST(default_window_icon, the_small_icon_has_the_small_size_from_the_group_or_from_the_big_icon) {
    const auto big_image =
        win32::load_icon_resource(GetModuleHandleW(nullptr), win32::program_icon_id, 48, 48);
    ASSERT_TRUE(big_image.has_value());
    const HICON big = win32::icon_from_rgba(*big_image);
    ASSERT_NE(big, nullptr);
    const auto small = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSMICON));
    const auto drawn = win32::load_icon_resource(GetModuleHandleW(nullptr), win32::program_icon_id,
                                                 static_cast<int>(small), static_cast<int>(small));
    ASSERT_TRUE(drawn.has_value());
    const struct {
        const char* what;
        HMODULE module;
        HICON big;
        bool made;
        bool the_drawn_image;
    } cases[] = {
        {"the program's own group", GetModuleHandleW(nullptr), big, true, true},
        {"the group alone", GetModuleHandleW(nullptr), nullptr, true, true},
        {"a module without the group", GetModuleHandleW(L"kernel32.dll"), big, true, false},
        {"no module", nullptr, big, true, false},
        {"nothing to make it from", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HICON icon = win32::small_window_icon(c.module, c.big);
        ASSERT_EQ(icon != nullptr, c.made);
        if (icon == nullptr) continue;
        const auto image = win32::icon_to_rgba(icon);
        DestroyIcon(icon);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, small);
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSMICON)));
        if (c.the_drawn_image) {
            EXPECT_TRUE(image->pixels == drawn->pixels);
        }
    }
    DestroyIcon(big);
}

TEST(default_window_icon, a_missing_resource_is_an_error) {
    EXPECT_FALSE(win32::load_icon_resource(GetModuleHandleW(nullptr), 4242, 32, 32).has_value());
    EXPECT_FALSE(win32::load_icon_resource(nullptr, win32::program_icon_id, 32, 32).has_value());
}

// An icon whose colour pixels carry no alpha at all: the mask decides what is transparent.
TEST(default_window_icon, colour_without_alpha_takes_its_transparency_from_the_mask) {
    constexpr int size = 8;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(colour, nullptr);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (int i = 0; i < size * size; ++i) {  // blue 10, green 20, red 30, alpha 0
        pixels[i * 4 + 0] = 10;
        pixels[i * 4 + 1] = 20;
        pixels[i * 4 + 2] = 30;
        pixels[i * 4 + 3] = 0;
    }
    // Mask rows are 16-bit aligned for CreateBitmap: the left half of each row is set (transparent).
    std::vector<std::uint8_t> mask_bits(size * 2, 0);
    for (int row = 0; row < size; ++row)
        mask_bits[row * 2] = 0xF0;
    const HBITMAP mask = CreateBitmap(size, size, 1, 1, mask_bits.data());
    ASSERT_NE(mask, nullptr);
    ICONINFO parts{TRUE, 0, 0, mask, colour};
    const HICON icon = CreateIconIndirect(&parts);
    DeleteObject(colour);
    DeleteObject(mask);
    ASSERT_NE(icon, nullptr);

    auto image = win32::icon_to_rgba(icon);
    DestroyIcon(icon);
    ASSERT_TRUE(image.has_value()) << image.err().message;
    ASSERT_EQ(image->pixels.size(), std::size_t{size * size * 4});
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &image->pixels[(y * size + x) * 4];
            EXPECT_EQ(p[0], 30);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 10);
            EXPECT_EQ(p[3], x < 4 ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(default_window_icon, a_monochrome_icon_is_refused) {
    constexpr int size = 16;
    // A monochrome icon is one bitmap twice as tall: the AND mask above the XOR image.
    std::vector<std::uint8_t> bits(size * 2 * 2, 0x0F);
    const HBITMAP both = CreateBitmap(size, size * 2, 1, 1, bits.data());
    ICONINFO parts{TRUE, 0, 0, both, nullptr};
    const HICON icon = CreateIconIndirect(&parts);
    DeleteObject(both);
    ASSERT_NE(icon, nullptr);
    auto image = win32::icon_to_rgba(icon);
    DestroyIcon(icon);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.err().message, "monochrome icons are not supported");
}

}  // namespace
}  // namespace vesk::test
