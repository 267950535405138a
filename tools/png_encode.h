// A minimal PNG writer for 8-bit RGBA images: IHDR, one IDAT and IEND, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace vesk::tools {

// pixels: width * height * 4 bytes, rows top to bottom. Returns the whole file.
result<std::vector<std::uint8_t>> encode_png_rgba(const std::vector<std::uint8_t>& pixels, int width,
                                                  int height);

}  // namespace vesk::tools
