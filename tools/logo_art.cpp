#include "logo_art.h"

#include <algorithm>
#include <cmath>

namespace vesk::tools {
namespace {

// The artwork lives in a unit square, y pointing down. Distances are signed: negative inside a shape.
struct point {
    double x;
    double y;
};

constexpr double tile_margin = 1.0 / 32.0;
constexpr double tile_radius = 0.22;
constexpr double stroke_half_width = 0.06;

// The letter: a stem and a chevron whose vertex touches the stem, all strokes with round ends.
struct stroke {
    point from;
    point to;
};
constexpr stroke letter_strokes[] = {
    {{0.355, 0.265}, {0.355, 0.735}},
    {{0.405, 0.505}, {0.655, 0.265}},
    {{0.405, 0.505}, {0.665, 0.735}},
};

// Brand blue, a little lighter at the top and darker at the bottom so that it averages #0066CC.
constexpr double top_colour[3] = {0x0A, 0x75, 0xDB};
constexpr double bottom_colour[3] = {0x00, 0x57, 0xBD};
constexpr double letter_colour[3] = {0xFF, 0xFF, 0xFF};

double rounded_square_distance(point p) {
    const double half = 0.5 - tile_margin;
    const double qx = std::abs(p.x - 0.5) - (half - tile_radius);
    const double qy = std::abs(p.y - 0.5) - (half - tile_radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double inside = std::min(std::max(qx, qy), 0.0);
    return outside + inside - tile_radius;
}

double stroke_distance(point p, const stroke& s) {
    const double dx = s.to.x - s.from.x;
    const double dy = s.to.y - s.from.y;
    const double px = p.x - s.from.x;
    const double py = p.y - s.from.y;
    const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - t * dx, py - t * dy) - stroke_half_width;
}

double letter_distance(point p) {
    double d = stroke_distance(p, letter_strokes[0]);
    for (const stroke& s : letter_strokes)
        d = std::min(d, stroke_distance(p, s));
    return d;
}

// Share of a pixel covered by a shape, from the signed distance of its centre in pixels: a one-pixel ramp
// across the edge, which is what box filtering a straight edge gives.
double coverage(double distance_in_pixels) {
    return std::clamp(0.5 - distance_in_pixels, 0.0, 1.0);
}

std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

std::vector<std::uint8_t> render_logo(int size) {
    size = std::max(size, 1);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    const double scale = size;
    std::size_t at = 0;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const point p{(column + 0.5) / scale, (row + 0.5) / scale};
            const double tile = coverage(rounded_square_distance(p) * scale);
            const double letter = coverage(letter_distance(p) * scale);
            const double fall = std::clamp((p.y - tile_margin) / (1.0 - 2 * tile_margin), 0.0, 1.0);
            for (int channel = 0; channel < 3; ++channel) {
                const double blue =
                    top_colour[channel] + (bottom_colour[channel] - top_colour[channel]) * fall;
                pixels[at + channel] = to_byte(blue + (letter_colour[channel] - blue) * letter);
            }
            pixels[at + 3] = to_byte(255.0 * tile);
            at += 4;
        }
    }
    return pixels;
}

}  // namespace vesk::tools
