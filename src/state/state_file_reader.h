// Reads the window-state file. A leading UTF-8 byte-order mark is skipped (editors on Windows add one); the
// program never writes it. The reading is strict: the top level is an object of window objects, each with
// all ten record members of the right JSON type and range and none twice; members with other names are
// skipped. Anything else rejects the whole file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "state/window_record.h"

namespace vesk::state {

// The program writes a few hundred bytes for its own window, and never more than this (it keeps only the
// records that fit). A larger file is not one it wrote, and reading it whole would only cost time and memory:
// it is rejected like a malformed one.
inline constexpr std::size_t state_file_size_limit = std::size_t{1} << 20;

// The file is read in chunks of this size.
inline constexpr std::size_t state_file_read_buffer = std::size_t{8} * 1024;

// The table the text holds, or nullopt when it breaks a rule (or exceeds the size limit).
std::optional<state_table> parse_state_table(std::string_view text);

// The table the file holds, or nullopt when the file is missing, not a regular file, unreadable, larger than
// the size limit or breaks a rule.
std::optional<state_table> read_state_file(const std::filesystem::path& file);

}  // namespace vesk::state
