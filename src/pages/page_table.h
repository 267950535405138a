// The program's own pages, compiled into it: each file as one Brotli stream, in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk::pages {

struct page_entry {
    std::string_view key;                  // "/index.html": the path below the origin's root
    std::span<const std::uint8_t> stored;  // the complete Brotli stream
    std::size_t served_size;               // the size of the file once decompressed
};

// "/index.html" then "/logo.png". Generated from dist/ when the program is built.
std::span<const page_entry> page_entries();

}  // namespace vesk::pages
