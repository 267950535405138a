// Decompression of one embedded Brotli stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace vesk::pages {

// Decompresses a complete stream that must yield exactly expected_size bytes and end exactly at the end of
// the input: a truncated, corrupt or longer stream, or one followed by other bytes, is an error.
result<std::string> decompress_exactly(std::span<const std::uint8_t> stream, std::size_t expected_size);

}  // namespace vesk::pages
