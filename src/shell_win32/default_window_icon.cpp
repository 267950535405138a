/*
 * Converts between Win32 icons and RGBA images, and loads the program's icon resource as one.
 * icon_to_rgba splits an icon into its colour and mask bitmaps with GetIconInfo. It reads them as
 * top-down 32-bit rows through read_pixels and passes them to icon_pixels_to_rgba. icon_from_rgba
 * goes the other way, copying the pixels into a 32-bit DIB section with alpha. load_icon_resource
 * loads a sized icon, converts it and destroys it. load_default_window_icon calls it at the
 * system's big icon size. small_window_icon prefers the resource's own small image over scaling
 * the big icon down.
 */
#include "shell_win32/default_window_icon.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "startup/window_icon.h"

namespace vesk::win32 {
namespace {

// GetDIBits as 32-bit pixels, top row first.
bool read_pixels(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for top-down rows, so byte 0 of the buffer is the top-left
    // pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The size is computed in size_t, so the product cannot overflow int: 32 x 32 gives 4096
    // zeroed bytes.
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // GetDIBits returns the number of scan lines copied, so any count short of the full height
    // counts as a failure.
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) ==
           height;
}

}  // namespace

int icon_extent(int metric) {
    // A metric of 0 or a negative one becomes 32, while 48 stays 48.
    return metric < 1 ? 32 : metric;
}

result<rgba_image> icon_to_rgba(HICON icon) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) return error{"GetIconInfo failed"};
    // Its destructor deletes both bitmaps that GetIconInfo created, on every return below, the
    // error returns included.
    struct bitmaps {
        ICONINFO& parts;
        ~bitmaps() {
            if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
            if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
        }
    } release{parts};
    if (parts.hbmColor == nullptr) return error{"monochrome icons are not supported"};

    BITMAP colour{};
    if (GetObjectW(parts.hbmColor, sizeof(colour), &colour) == 0 || colour.bmWidth <= 0 ||
        colour.bmHeight <= 0) {
        return error{"the icon's colour bitmap cannot be read"};
    }
    const int width = colour.bmWidth;
    const int height = colour.bmHeight;

    const HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return error{"CreateCompatibleDC failed"};
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> mask;
    // The mask is read only when icon_needs_mask decides the colour pixels need it; otherwise it
    // stays empty for icon_pixels_to_rgba.
    bool read = read_pixels(dc, parts.hbmColor, width, height, bgra);
    if (read && icon_needs_mask(bgra)) read = read_pixels(dc, parts.hbmMask, width, height, mask);
    // The DC is deleted before `read` is checked, so it is released on failure too.
    DeleteDC(dc);
    if (!read) return error{"GetDIBits failed"};

    auto pixels = icon_pixels_to_rgba(bgra, mask, static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height));
    if (!pixels) return pixels.err();
    return rgba_image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      std::move(*pixels)};
}

HICON icon_from_rgba(const rgba_image& image) {
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(image.width);
    // Negative height makes the section top-down, so the RGBA rows copy across in the same order.
    header.bV5Height = -static_cast<LONG>(image.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // With these bit fields each 32-bit pixel sits in memory as blue, green, red, alpha, and the
    // alpha channel is kept.
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
    // The screen DC is needed only by CreateDIBSection and is released at once.
    ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) {
        if (colour != nullptr) DeleteObject(colour);
        return nullptr;
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue per pixel: source byte i (red) lands at out[i + 2], and source blue lands
    // at out[i].
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        out[i] = image.pixels[i + 2];
        out[i + 1] = image.pixels[i + 1];
        out[i + 2] = image.pixels[i];
        out[i + 3] = image.pixels[i + 3];
    }
    const HBITMAP mask =
        CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = colour;
    parts.hbmMask = mask;
    // Without a mask no icon is made. Both bitmaps are deleted here whether or not
    // CreateIconIndirect succeeded.
    const HICON icon = mask != nullptr ? CreateIconIndirect(&parts) : nullptr;
    DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    return icon;
}

HICON small_window_icon(HMODULE module, HICON big) {
    // A metric of 0 falls back to 16 pixels, in each direction separately.
    const int width = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    const int height = GetSystemMetrics(SM_CYSMICON) > 0 ? GetSystemMetrics(SM_CYSMICON) : 16;
    // The group's drawn small image is sharper than any scaling of the big one.
    if (module != nullptr) {
        // LoadImageW picks the group's image nearest to the small size. When it fails, the big
        // icon is scaled instead.
        if (HANDLE own = LoadImageW(module, MAKEINTRESOURCEW(program_icon_id), IMAGE_ICON, width, height,
                                    LR_DEFAULTCOLOR))
            return static_cast<HICON>(own);
    }
    if (big == nullptr) return nullptr;
    // CopyImage makes a new icon at the small size and leaves `big` untouched.
    return static_cast<HICON>(CopyImage(big, IMAGE_ICON, width, height, 0));
}

result<rgba_image> load_icon_resource(HMODULE module, WORD id, int width, int height) {
    if (module == nullptr) return error{"no module handle"};
    const auto icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (icon == nullptr) return error{"LoadImageW failed"};
    auto image = icon_to_rgba(icon);
    // The loaded icon is destroyed whether or not the conversion succeeded; the result owns its
    // own pixels.
    DestroyIcon(icon);
    return image;
}

}  // namespace vesk::win32

namespace vesk {

std::optional<rgba_image> load_default_window_icon() {
    const int width = win32::icon_extent(GetSystemMetrics(SM_CXICON));
    const int height = win32::icon_extent(GetSystemMetrics(SM_CYICON));
    // GetModuleHandleW(nullptr) is the executable's module, where the icon group is looked up.
    auto image = win32::load_icon_resource(GetModuleHandleW(nullptr), win32::program_icon_id, width, height);
    // The error text is dropped; the caller only learns that no icon is available.
    if (!image) return std::nullopt;
    return std::move(*image);
}

}  // namespace vesk
