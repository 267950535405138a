/*
 * Turns a buffer of 8-bit RGBA pixels into a complete PNG file in memory. encode_png_rgba checks
 * the sizes, then passes each row to append_filtered_row, which writes the chosen filter-type byte
 * and the filtered bytes. The whole filtered stream is deflated in one zlib call and wrapped in
 * the signature and the IHDR, IDAT and IEND chunks that put_chunk builds, with put_u32 writing the
 * big-endian integers.
 */
#include "png_encode.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <limits>

namespace vesk::tools {
namespace {

// Most significant byte first: 0x12345678 is appended as 0x12, 0x34, 0x56, 0x78.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so the offset where the type starts
    // is remembered before it is appended.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Returns whichever of left, above and upper-left is nearest to a + b - c, with ties going to a,
// then b; for a=10, b=20, c=5, p is 25, so pb=5 is the smallest and 20 is returned.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters one row with each of the five filter types and keeps the one whose bytes, read as signed values,
// sum to the least: the usual heuristic that lets deflate find the most repetition.
void append_filtered_row(std::vector<std::uint8_t>& out, const std::uint8_t* row,
                         const std::uint8_t* previous, std::size_t length) {
    // The neighbour a is the same channel one pixel to the left; missing neighbours count as 0,
    // and on the first row previous is null.
    constexpr std::size_t bpp = 4;
    std::array<std::vector<std::uint8_t>, 5> candidates;
    std::size_t best = 0;
    long best_cost = std::numeric_limits<long>::max();
    for (std::size_t type = 0; type < candidates.size(); ++type) {
        std::vector<std::uint8_t>& filtered = candidates[type];
        filtered.resize(length);
        long cost = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = previous ? previous[i] : 0;
            const int c = previous && i >= bpp ? previous[i - bpp] : 0;
            int predictor = 0;
            switch (type) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth(a, b, c);
                    break;
                default:
                    break;
            }
            // The uint8 cast wraps the difference modulo 256, as the PNG filters require.
            filtered[i] = static_cast<std::uint8_t>(row[i] - predictor);
            // Read as signed, 255 costs 1 rather than 255, so small negative residuals count as
            // small.
            cost += std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i])));
        }
        // Strict less-than keeps the lower type on a tie.
        if (cost < best_cost) {
            best_cost = cost;
            best = type;
        }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), candidates[best].begin(), candidates[best].end());
}

}  // namespace

result<std::vector<std::uint8_t>> encode_png_rgba(const std::vector<std::uint8_t>& pixels, int width,
                                                  int height) {
    if (width <= 0 || height <= 0 || width > 1 << 16 || height > 1 << 16) {
        return error{"image size out of range"};
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (pixels.size() != stride * static_cast<std::size_t>(height))
        return error{"pixel buffer has the wrong size"};

    std::vector<std::uint8_t> raw;
    // Each row gains one filter-type byte.
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        // The row above is taken from the unfiltered input, because the predictors use original
        // bytes.
        append_filtered_row(raw, row, y > 0 ? row - stride : nullptr, stride);
    }

    // compressBound is the worst-case output size, so compress2 has room; it then sets packed_size
    // to the real length and the vector is trimmed to it.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return error{"deflate failed"};
    }
    packed.resize(packed_size);

    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filtering, no interlace

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", packed);
    // IEND carries no data, only the length 0, its type and the CRC.
    put_chunk(file, "IEND", {});
    return file;
}

}  // namespace vesk::tools
