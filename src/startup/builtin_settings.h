// The settings built into the program, handed to the window shell at start-up. Nothing here is read from
// outside the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vesk {

struct semantic_version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;  // without "-"
    std::string build;        // without "+"
};

// Parses "major.minor.patch[-pre][+build]" as Semantic Versioning 2.0.0 does.
result<semantic_version> parse_semantic_version(std::string_view text);

struct rgba_image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, red-green-blue-alpha
};

struct builtin_settings {
    std::string product_name;
    semantic_version version;
    std::string identifier;
    std::string package_name;
    std::string publisher;
    std::string description;
    std::vector<std::string> bundle_icons;
    // The shell creates no window by itself, adds no content-security policy to local pages, freezes no page
    // prototype, publishes no global page API and serves no arbitrary local files: those switches are off and
    // therefore not represented. The page grant and the local page set are the program's built-in tables
    // (startup/page_grant.h, pages/local_pages.h), which the shells consult directly.
    std::optional<rgba_image> default_window_icon;
};

// Builds the settings. Runs once, on the settings thread of start-up.
result<builtin_settings> build_builtin_settings();

// Provided by each shell: the program's own icon as the default window icon, or nothing when it cannot be
// made.
std::optional<rgba_image> load_default_window_icon();

}  // namespace vesk
