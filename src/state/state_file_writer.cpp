/*
 * Turns a state table into the file's text with plain string appends, and trims a table to a byte
 * limit. Both go through append_record, so the size fit_state_table adds up is exactly the length
 * write_state_table produces: four frame bytes, each record's text, and two bytes between records.
 */
#include "state/state_file_writer.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vesk::state {
namespace {

void append_integer(std::string& out, std::int64_t value) {
    // Twenty-four bytes hold any int64 in decimal: at most nineteen digits and a sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_number(std::string& out, std::string_view name, std::int64_t value) {
    out += "    \"";
    out += name;
    out += "\": ";
    append_integer(out, value);
    // A number is never the last member of a record, so it always ends with a comma.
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
    // A compact dump with ensure_ascii off: the label comes out quoted and escaped, non-ASCII kept
    // as UTF-8, invalid bytes replaced by U+FFFD.
    out += nlohmann::json(label).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_record(std::string& out, const std::string& label, const window_record& record) {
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

// The opening "{\n" and the closing "\n}" around the records, and the ",\n" between two of them.
constexpr std::size_t table_frame_size = 4;
constexpr std::size_t record_separator_size = 2;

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
        append_record(out, label, record);
    }
    out += "\n}";
    return out;
}

state_table fit_state_table(const state_table& table, std::string_view first, std::size_t limit) {
    state_table kept;
    std::size_t size = table_frame_size;
    std::string record_text;
    const auto keep_if_it_fits = [&](const state_table::value_type& entry) {
        record_text.clear();
        append_record(record_text, entry.first, entry.second);
        // The separator counts only from the second kept record on. With limit 100: the frame is
        // 4, a 60-byte first record makes 64, a 40-byte one would reach 106 and is skipped, and a
        // later 30-byte one makes 96 and is kept.
        const std::size_t grows_by = record_text.size() + (kept.empty() ? 0 : record_separator_size);
        if (size + grows_by > limit) return;
        size += grows_by;
        kept.insert(entry);
    };
    // The record labelled first gets the room before any other, but alone over the limit it is
    // dropped like the rest; the loop skips its label so it is not measured twice.
    if (const auto found = table.find(first); found != table.end()) keep_if_it_fits(*found);
    for (const auto& entry : table) {
        if (entry.first != first) keep_if_it_fits(entry);
    }
    return kept;
}

}  // namespace vesk::state
