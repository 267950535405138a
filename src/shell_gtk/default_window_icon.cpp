// The default window icon on Linux: the program's logo from the embedded page set, decoded to RGBA.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "pages/local_pages.h"
#include "startup/builtin_settings.h"

namespace vesk {

std::optional<rgba_image> load_default_window_icon() {
    const pages::served_page logo = pages::serve("/logo.png");
    // The logo is used only when it is served successfully and as PNG; otherwise there is no icon.
    if (logo.status != 200 || logo.content_type != "image/png") return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return std::nullopt;
    std::optional<rgba_image> icon;
    const bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(logo.body.data()),
                                                 logo.body.size(), nullptr) &&
                         gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // Only 8-bit RGB images with alpha in four channels are copied. Any other layout leaves icon
    // empty, so the function returns nullopt.
    if (image != nullptr && gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(image) == 8 && gdk_pixbuf_get_has_alpha(image) &&
        gdk_pixbuf_get_n_channels(image) == 4) {
        rgba_image made;
        made.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(image));
        made.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(image));
        // The row stride can be larger than width × 4, so rows are copied one at a time into a
        // tightly packed buffer. For a width of 3, each row is 12 bytes whatever the stride.
        const int stride = gdk_pixbuf_get_rowstride(image);
        const guchar* pixels = gdk_pixbuf_read_pixels(image);
        made.pixels.resize(static_cast<std::size_t>(made.width) * made.height * 4);
        for (std::uint32_t row = 0; row < made.height; ++row) {
            std::memcpy(made.pixels.data() + static_cast<std::size_t>(row) * made.width * 4,
                        pixels + static_cast<std::ptrdiff_t>(row) * stride,
                        static_cast<std::size_t>(made.width) * 4);
        }
        // This copies the pixels while the loader still holds its pixbuf; the pixbuf is not
        // referenced beyond the loader's lifetime.
        icon = std::move(made);
    }
    // If the write failed, the && skipped the close, so the loader is closed here before it is
    // released.
    if (!decoded) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return icon;
}

}  // namespace vesk
