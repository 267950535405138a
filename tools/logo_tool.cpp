// Renders the product mark.
//   logo_tool png SIZE OUT    writes a SIZE x SIZE RGBA PNG (dist/logo.png is "png 256")
//   logo_tool rgba SIZE OUT   writes the raw pixels, 4 bytes each, rows top to bottom, alpha not
//   premultiplied
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logo_art.h"
#include "png_encode.h"

namespace {

int usage() {
    std::fputs("usage: logo_tool png|rgba SIZE OUT   (SIZE from 1 to 4096)\n", stderr);
    return 2;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string format = argv[1];
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < 1 || size > 4096) return usage();

    std::vector<std::uint8_t> pixels = vesk::tools::render_logo(static_cast<int>(size));
    std::vector<std::uint8_t> output;
    if (format == "png") {
        auto png = vesk::tools::encode_png_rgba(pixels, static_cast<int>(size), static_cast<int>(size));
        if (!png) {
            std::fprintf(stderr, "logo_tool: %s\n", png.err().message.c_str());
            return 1;
        }
        output = std::move(*png);
    } else if (format == "rgba") {
        output = std::move(pixels);
    } else {
        return usage();
    }
    if (!write_file(argv[3], output)) {
        std::fprintf(stderr, "logo_tool: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
