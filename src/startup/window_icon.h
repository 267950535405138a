// The default window icon is the program's own icon resource turned into an RGBA image. Reading the resource
// is the shell's business (load_default_window_icon); turning its pixels into RGBA is this pure function.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace vesk {

// Whether the colour pixels carry no alpha at all (every alpha byte 0), so the transparency must come from
// the icon's mask. Only then does the caller need to read the mask.
bool icon_needs_mask(std::span<const std::uint8_t> bgra_top_down);

// Turns the icon's colour pixels into red-green-blue-alpha.
//
// `bgra_top_down`: the colour bitmap read as 32-bit pixels (GetDIBits with BI_RGB, 32 bits per pixel and a
// negative height), width * height * 4 bytes, each pixel blue, green, red, alpha, the top row first.
// `mask_pixels_or_empty`: empty, or the icon's AND mask read the same way (32-bit pixels, top row first,
// width * height * 4 bytes). A mask pixel counts as 0 (opaque) when its blue, green and red bytes are all 0;
// its fourth byte is ignored. GetDIBits expands a monochrome mask to 00 00 00 for a clear bit and to
// FF FF FF for a set one.
//
// When every alpha byte of the colour pixels is 0, the mask decides: alpha 255 where the mask pixel is 0, 0
// elsewhere; an empty mask then is an error. Otherwise the colour pixels keep their alpha and the mask is not
// read. Finally the first and third byte of every pixel are swapped.
//
// Errors: a size of 0, a width * height * 4 that does not fit, a colour buffer of another length, a mask that
// is needed but empty, or a mask of another length.
result<std::vector<std::uint8_t>> icon_pixels_to_rgba(std::span<const std::uint8_t> bgra_top_down,
                                                      std::span<const std::uint8_t> mask_pixels_or_empty,
                                                      std::uint32_t width, std::uint32_t height);

}  // namespace vesk
