// Whatever the reader accepts must survive a write and a second read unchanged, and the written form must be
// a fixed point of that round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/state_file_reader.h"
#include "state/state_file_writer.h"

// NOLINTNEXTLINE(readability-identifier-naming): the entry point's name is libFuzzer's
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk::state;
    const auto table = parse_state_table(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!table) return 0;
    const std::string written = write_state_table(*table);
    const auto again = parse_state_table(written);
    if (!again || *again != *table) __builtin_trap();
    if (write_state_table(*again) != written) __builtin_trap();
    return 0;
}
