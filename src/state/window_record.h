// One window's saved geometry and state, and the table of them by window label. The member order is the order
// of the members in the window-state file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vesk::state {

struct window_record {
    std::uint32_t width = 0;  // client area, physical pixels
    std::uint32_t height = 0;
    std::int32_t x = 0;  // outer frame, physical pixels, virtual-screen coordinates
    std::int32_t y = 0;
    std::int32_t prev_x = 0;  // "x" before the last move: the place from before maximising
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const window_record&, const window_record&) = default;
};

// A record equal to the default one carries no saved state.
inline bool is_empty_record(const window_record& record) {
    return record == window_record{};
}

// Ordered by label so that the file comes out the same for the same table.
using state_table = std::map<std::string, window_record, std::less<>>;

}  // namespace vesk::state
