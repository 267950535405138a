// The product mark: a rounded square in the brand blue holding a white "K", drawn from its geometry at any
// size, so the page logo and every icon size come from one description.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::tools {

// size x size pixels, rows top to bottom, 4 bytes per pixel (red, green, blue, alpha), alpha not
// premultiplied. size must be at least 1.
std::vector<std::uint8_t> render_logo(int size);

}  // namespace vesk::tools
