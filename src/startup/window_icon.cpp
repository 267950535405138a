/*
 * Converts an icon's 32-bit blue-green-red-alpha pixels into an RGBA buffer. Transparency comes
 * from the AND mask only when the colour pixels carry no alpha at all. icon_pixels_to_rgba checks
 * the sizes, asks icon_needs_mask which case applies, and then swaps the red and blue bytes.
 */
#include "startup/window_icon.h"

#include <limits>
#include <utility>

namespace vesk {

bool icon_needs_mask(std::span<const std::uint8_t> bgra_top_down) {
    // Alpha is every fourth byte, starting at index 3. An empty span finds no nonzero alpha and so
    // counts as needing a mask.
    for (std::size_t alpha = 3; alpha < bgra_top_down.size(); alpha += 4) {
        if (bgra_top_down[alpha] != 0) return false;
    }
    return true;
}

result<std::vector<std::uint8_t>> icon_pixels_to_rgba(std::span<const std::uint8_t> bgra_top_down,
                                                      std::span<const std::uint8_t> mask_pixels_or_empty,
                                                      std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return error{"the icon has no pixels"};
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // This is checked before multiplying by 4. For example, a 65536 × 65536 icon cannot wrap
    // `bytes` on a 32-bit size_t.
    if (pixels > std::numeric_limits<std::size_t>::max() / 4) return error{"the icon is too large"};
    const std::size_t bytes = static_cast<std::size_t>(pixels) * 4;
    if (bgra_top_down.size() != bytes) return error{"the icon's colour pixels do not match its size"};

    std::vector<std::uint8_t> rgba(bgra_top_down.begin(), bgra_top_down.end());
    if (icon_needs_mask(bgra_top_down)) {
        if (mask_pixels_or_empty.empty()) return error{"the icon has no alpha and no mask"};
        if (mask_pixels_or_empty.size() != bytes) return error{"the icon's mask does not match its size"};
        for (std::size_t i = 0; i < bytes; i += 4) {
            const bool clear = mask_pixels_or_empty[i] == 0 && mask_pixels_or_empty[i + 1] == 0 &&
                               mask_pixels_or_empty[i + 2] == 0;
            rgba[i + 3] = clear ? 255 : 0;
        }
    }
    for (std::size_t i = 0; i < bytes; i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

}  // namespace vesk
