#include "state/state_file_reader.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace vesk::state {
namespace {

using json = nlohmann::json;

// Exactly one of the three member pointers is set: it says the member's JSON type and range.
struct member_rule {
    std::string_view name;
    std::uint32_t window_record::*unsigned32 = nullptr;
    std::int32_t window_record::*signed32 = nullptr;
    bool window_record::*flag = nullptr;
};

// In record order; the index is the member's bit in table_builder::seen_.
constexpr std::array<member_rule, 10> record_members{{
    {"width", &window_record::width},
    {"height", &window_record::height},
    {"x", nullptr, &window_record::x},
    {"y", nullptr, &window_record::y},
    {"prev_x", nullptr, &window_record::prev_x},
    {"prev_y", nullptr, &window_record::prev_y},
    {"maximized", nullptr, nullptr, &window_record::maximized},
    {"visible", nullptr, nullptr, &window_record::visible},
    {"decorated", nullptr, nullptr, &window_record::decorated},
    {"fullscreen", nullptr, nullptr, &window_record::fullscreen},
}};

constexpr unsigned all_members_seen = (1u << record_members.size()) - 1;

constexpr int unknown_member = -1;

int member_index(std::string_view name) {
    for (std::size_t i = 0; i < record_members.size(); ++i) {
        if (record_members[i].name == name) return static_cast<int>(i);
    }
    return unknown_member;
}

// Sets the member when the value is in its range.
bool store_integer(window_record& record, const member_rule& rule, std::int64_t value) {
    if (rule.unsigned32) {
        if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return false;
        record.*rule.unsigned32 = static_cast<std::uint32_t>(value);
        return true;
    }
    if (rule.signed32) {
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        record.*rule.signed32 = static_cast<std::int32_t>(value);
        return true;
    }
    return false;  // a flag
}

// Builds the table from the parser's events, refusing as soon as a rule is broken. Nesting is tracked by
// hand: depth 1 is the top-level object, depth 2 a window object; anything deeper can only be the value of an
// unknown member, which is skipped whole.
class table_builder {
  public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    state_table& table() { return table_; }

    bool null() { return value_is_skipped(); }
    bool boolean(bool value) {
        if (value_is_skipped()) return true;
        if (depth_ != 2 || member_ == unknown_member || !record_members[member_].flag) return false;
        record_.*record_members[member_].flag = value;
        return true;
    }
    bool number_integer(number_integer_t value) { return integer(value); }
    bool number_unsigned(number_unsigned_t value) {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return value_is_skipped();  // too large for any member
        }
        return integer(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) { return value_is_skipped(); }
    bool string(string_t&) { return value_is_skipped(); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) {
        // The top level, a window or a record member cannot be an array.
        return value_is_skipped() && open();
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (skip_depth_ > 0) return true;
        if (depth_ == 1) {
            label_ = std::move(name);
            return true;
        }
        member_ = member_index(name);
        if (member_ == unknown_member) return true;
        const unsigned bit = 1u << member_;
        if (seen_ & bit) return false;  // the same member twice
        seen_ |= bit;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    // Any value is fine where it is skipped: the value of an unknown member, or anything inside one.
    bool value_is_skipped() const { return skip_depth_ > 0 || (depth_ == 2 && member_ == unknown_member); }

    bool integer(std::int64_t value) {
        if (value_is_skipped()) return true;
        return depth_ == 2 && member_ != unknown_member &&
               store_integer(record_, record_members[member_], value);
    }

    bool open() {
        if (value_is_skipped()) {
            ++skip_depth_;
            return true;
        }
        if (depth_ == 2) return false;  // a record member cannot be a container
        ++depth_;
        if (depth_ == 2) {
            record_ = window_record{};
            seen_ = 0;
        }
        member_ = unknown_member;
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            if (skip_depth_ == 0) member_ = unknown_member;
            return true;
        }
        if (depth_ == 2) {
            if (seen_ != all_members_seen) return false;
            // A label given twice keeps its later record, as any map insert would.
            table_.insert_or_assign(std::move(label_), record_);
            label_.clear();
        }
        --depth_;
        member_ = unknown_member;
        return true;
    }

    state_table table_;
    std::string label_;
    window_record record_;
    unsigned seen_ = 0;
    int depth_ = 0;
    int member_ = unknown_member;
    int skip_depth_ = 0;
};

template <typename InputIterator>
std::optional<state_table> parse_events(InputIterator first, InputIterator last) {
    table_builder builder;
    try {
        if (!json::sax_parse(std::move(first), std::move(last), &builder)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // allocation failure: the file is as good as unreadable
    }
    return std::move(builder.table());
}

// Hands the parser one byte at a time from a file read in fixed chunks, and stops at the size limit.
class chunked_file {
  public:
    explicit chunked_file(const std::filesystem::path& file) : in_(file, std::ios::binary) {}

    bool opened() const { return in_.is_open(); }
    bool failed() const { return failed_; }

    // True once every byte has been handed out, or reading cannot go on.
    bool at_end() {
        if (next_ < filled_) return false;
        if (failed_ || in_.eof()) return true;
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (in_.bad()) {
            failed_ = true;
            return true;
        }
        filled_ = static_cast<std::size_t>(in_.gcount());
        next_ = 0;
        total_ += filled_;
        if (total_ > state_file_size_limit) {
            failed_ = true;  // it grew past the limit after it was measured
            return true;
        }
        return filled_ == 0;
    }

    char current() const { return buffer_[next_]; }
    void advance() { ++next_; }

  private:
    std::ifstream in_;
    std::array<char, state_file_read_buffer> buffer_{};
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::size_t total_ = 0;
    bool failed_ = false;
};

// The smallest input iterator the parser accepts; the default-constructed one marks the end.
class chunked_file_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    chunked_file_iterator() = default;
    explicit chunked_file_iterator(chunked_file& file) : file_(&file) {}

    char operator*() const { return file_->current(); }
    chunked_file_iterator& operator++() {
        file_->advance();
        return *this;
    }
    friend bool operator==(const chunked_file_iterator& a, const chunked_file_iterator& b) {
        return a.ended() == b.ended();
    }
    friend bool operator!=(const chunked_file_iterator& a, const chunked_file_iterator& b) {
        return !(a == b);
    }

  private:
    bool ended() const { return file_ == nullptr || file_->at_end(); }

    chunked_file* file_ = nullptr;
};

}  // namespace

std::optional<state_table> parse_state_table(std::string_view text) {
    if (text.size() > state_file_size_limit) return std::nullopt;
    return parse_events(text.begin(), text.end());
}

std::optional<state_table> read_state_file(const std::filesystem::path& file) {
    // Only a regular file: opening a pipe or a device placed there could block for ever.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > state_file_size_limit) return std::nullopt;

    chunked_file source(file);
    if (!source.opened()) return std::nullopt;
    auto table = parse_events(chunked_file_iterator(source), chunked_file_iterator());
    if (source.failed()) return std::nullopt;
    return table;
}

}  // namespace vesk::state
