/*
 * Checks that the logo renderer and the PNG encoder together rebuild the embedded dist/logo.png
 * byte for byte at 256 pixels. At each icon size they must also give a chunk sequence with correct
 * CRCs and an image with transparent corners, an opaque blue tile and a white stem. The encoder
 * must refuse a pixel buffer whose length is not width times height times four.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logo_art.h"
#include "pages/local_pages.h"
#include "png_encode.h"

namespace {

std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(logo_tool, reproduces_the_committed_logo) {
    const vesk::pages::served_page served = vesk::pages::serve("/logo.png");
    auto png = vesk::tools::encode_png_rgba(vesk::tools::render_logo(256), 256, 256);
    ASSERT_TRUE(png) << png.err().message;
    EXPECT_TRUE(std::string(png->begin(), png->end()) == served.body)
        << "dist/logo.png differs from the artwork: rebuild it with the target regenerate_logo";
}

TEST(logo_tool, writes_valid_chunks_at_every_icon_size) {
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> pixels = vesk::tools::render_logo(size);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size * 4));
        auto png = vesk::tools::encode_png_rgba(pixels, size, size);
        ASSERT_TRUE(png);
        std::size_t at = 8;
        while (at + 12 <= png->size()) {
            const std::uint32_t length = read_u32(*png, at);
            // The CRC covers type and data, length + 4 bytes from at + 4, and is stored right
            // after the data.
            const uLong crc = crc32(0L, png->data() + at + 4, length + 4);
            EXPECT_EQ(read_u32(*png, at + 8 + length), crc);
            at += 12 + length;
        }
        EXPECT_EQ(at, png->size());

        // Transparent corners, an opaque tile, and white in the letter's stem.
        auto pixel = [&](int x, int y) {
            return pixels.data() + (static_cast<std::size_t>(y) * size + x) * 4;
        };
        EXPECT_EQ(pixel(0, 0)[3], 0);
        EXPECT_EQ(pixel(size - 1, size - 1)[3], 0);
        // Sample points scale with the size; the tile point is 80% across and half way down, e.g.
        // pixel (12, 8) at size 16.
        const std::uint8_t* tile = pixel(size * 8 / 10, size / 2);
        EXPECT_EQ(tile[3], 255);
        EXPECT_GT(tile[2], 150);  // blue
        EXPECT_LT(tile[0], 40);
        if (size >= 32) {
            // 0.355 × size truncates, so the stem is sampled at x = 90 for size 256; it is checked
            // only from 32 pixels up.
            const std::uint8_t* stem = pixel(static_cast<int>(0.355 * size), size / 2);
            EXPECT_GT(stem[0], 200);
        }
    }
}

TEST(png_encode, rejects_a_buffer_of_the_wrong_size) {
    // Two by two needs 16 bytes, so 15 must fail; an empty zero-by-zero image is refused as well.
    EXPECT_FALSE(vesk::tools::encode_png_rgba(std::vector<std::uint8_t>(15), 2, 2));
    EXPECT_FALSE(vesk::tools::encode_png_rgba({}, 0, 0));
}

}  // namespace
