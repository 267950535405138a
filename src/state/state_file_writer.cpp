#include "state/state_file_writer.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vesk::state {
namespace {

void append_integer(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_number(std::string& out, std::string_view name, std::int64_t value) {
    out += "    \"";
    out += name;
    out += "\": ";
    append_integer(out, value);
    out += ",\n";
}

void append_flag(std::string& out, std::string_view name, bool value, bool last) {
    out += "    \"";
    out += name;
    out += "\": ";
    out += value ? "true" : "false";
    out += last ? "\n" : ",\n";
}

// A label read from a file is valid UTF-8 already; one from elsewhere that is not has its bad bytes replaced
// rather than making the whole save fail.
void append_label(std::string& out, const std::string& label) {
    out += nlohmann::json(label).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string write_state_table(const state_table& table) {
    if (table.empty()) return "{}";
    std::string out;
    out.reserve(128);
    out += "{\n";
    bool first = true;
    for (const auto& [label, record] : table) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        append_label(out, label);
        out += ": {\n";
        append_number(out, "width", record.width);
        append_number(out, "height", record.height);
        append_number(out, "x", record.x);
        append_number(out, "y", record.y);
        append_number(out, "prev_x", record.prev_x);
        append_number(out, "prev_y", record.prev_y);
        append_flag(out, "maximized", record.maximized, false);
        append_flag(out, "visible", record.visible, false);
        append_flag(out, "decorated", record.decorated, false);
        append_flag(out, "fullscreen", record.fullscreen, true);
        out += "  }";
    }
    out += "\n}";
    return out;
}

}  // namespace vesk::state
