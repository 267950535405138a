/*
 * Pins down the window-state file format: the writer's exact output, which texts the reader
 * accepts or refuses, and how fit_state_table chooses records when a table exceeds the size limit.
 * Most accepted and rejected inputs are built from window_object() and with() as parameterized
 * cases, each named after its description. Round trips must return the same table, including
 * extreme integers and unusual labels. The limit tests size their tables from the writer's own
 * output, so they follow any change in the written form.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>

#include "state/state_file_reader.h"
#include "state/state_file_writer.h"

namespace vesk::state {
namespace {

// A window object with the ten members; `extra` goes in before the closing brace.
std::string window_object(const std::string& extra = "") {
    // Its values match the record `saved` below; the raw string puts a newline and indentation
    // inside the object, which the reader must skip.
    return R"({"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 0, "prev_y": 0,
              "maximized": false, "visible": true, "decorated": true, "fullscreen": false)" +
           extra + "}";
}

TEST(state_file_writer, writes_the_one_written_form) {
    state_table table;
    // Initializers follow the written member order: width, height, x, y, prev_x, prev_y,
    // maximized, visible, decorated, fullscreen.
    table["main"] = {1000, 700, -1920, -8, 100, 50, true, true, false, false};
    table["a \"quoted\"\\ label\n\x01 ñ"] = {};

    // Labels appear in sorted order ("a ..." before "main"), indented by two spaces, with no
    // newline after the closing brace.
    EXPECT_EQ(write_state_table(table),
              "{\n"
              "  \"a \\\"quoted\\\"\\\\ label\\n\\u0001 ñ\": {\n"
              "    \"width\": 0,\n"
              "    \"height\": 0,\n"
              "    \"x\": 0,\n"
              "    \"y\": 0,\n"
              "    \"prev_x\": 0,\n"
              "    \"prev_y\": 0,\n"
              "    \"maximized\": false,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": true,\n"
              "    \"fullscreen\": false\n"
              "  },\n"
              "  \"main\": {\n"
              "    \"width\": 1000,\n"
              "    \"height\": 700,\n"
              "    \"x\": -1920,\n"
              "    \"y\": -8,\n"
              "    \"prev_x\": 100,\n"
              "    \"prev_y\": 50,\n"
              "    \"maximized\": true,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": false,\n"
              "    \"fullscreen\": false\n"
              "  }\n"
              "}");
}

TEST(state_file_writer, writes_an_empty_table_as_two_braces) {
    EXPECT_EQ(write_state_table({}), "{}");
}

TEST(state_file_reader, reads_back_what_was_written_including_the_extremes) {
    constexpr auto i32 = std::numeric_limits<std::int32_t>{};
    state_table table;
    // x and y take the int32 extremes and width and height take the uint32 maximum in the next
    // record, so each field must round-trip over its full range.
    table["main"] = {i32.max(), 0, i32.min(), i32.max(), -1, 1, false, false, false, true};
    table["max"] = {std::numeric_limits<std::uint32_t>::max(),
                    std::numeric_limits<std::uint32_t>::max(),
                    0,
                    0,
                    0,
                    0,
                    true,
                    true,
                    true,
                    true};
    // The empty label, and labels holding non-ASCII text, a quote, a backslash, a slash and a tab,
    // must all read back unchanged.
    table[""] = {};
    table["\u65e5\u672c \"\\/\t"] = {1, 2, 3, 4, 5, 6, true, false, true, false};

    const auto read = parse_state_table(write_state_table(table));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, table);
}

// One member of the window object replaced by `member`.
std::string with(const std::string& original, const std::string& member) {
    // Replaces the first occurrence of original; a text that is not in the object makes find
    // return npos and replace throw, so each original must appear exactly as window_object()
    // writes it.
    std::string object = window_object();
    object.replace(object.find(original), original.size(), member);
    return R"({"main": )" + object + "}";
}

// Test names from the cases' descriptions.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // e.g. "width 2^32" becomes "width_2_32", since gtest parameter names may hold only letters,
    // digits and underscores.
    std::string name = info.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

struct accepted_case {
    const char* what;
    std::string text;
    state_table expected;
};

class accepted_files : public ::testing::TestWithParam<accepted_case> {};

TEST_P(accepted_files, read_as_expected) {
    const auto read = parse_state_table(GetParam().text);
    ASSERT_TRUE(read.has_value()) << GetParam().text;
    EXPECT_EQ(*read, GetParam().expected);
}

const window_record saved{1000, 700, 100, 50, 0, 0, false, true, true, false};

// Accepted: for a label given twice the later record wins, unknown members of any type, nested or
// repeated, are skipped, minus zero reads as 0, escapes in labels are decoded, and one leading
// UTF-8 byte-order mark is allowed.
INSTANTIATE_TEST_SUITE_P(
    cases, accepted_files,
    ::testing::Values(
        accepted_case{"empty object", "{}", {}}, accepted_case{"white space around", " \r\n\t{ } \n", {}},
        accepted_case{"one window", R"({"main": )" + window_object() + "}", {{"main", saved}}},
        accepted_case{
            "members in another order",
            R"({"main": {"fullscreen": false, "decorated": true, "visible": true, "maximized": false,
                          "prev_y": 0, "prev_x": 0, "y": 50, "x": 100, "height": 700, "width": 1000}})",
            {{"main", saved}}},
        accepted_case{"unknown members of every kind skipped",
                      R"({"main": )" + window_object(R"(, "extra": 1, "s": "x", "n": null, "f": -1.5e300,
                              "huge": 99999999999999999999, "o": {"width": "no", "a": [1, {"x": []}]},
                              "arr": [[], {}], "extra": true)") +
                          "}",
                      {{"main", saved}}},
        accepted_case{"minus zero is zero",
                      with(R"("width": 1000)", R"("width": -0)"),
                      {{"main", {0, 700, 100, 50, 0, 0, false, true, true, false}}}},
        accepted_case{"a label given twice keeps the later record",
                      R"({"main": {"width": 1, "height": 1, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1,
                          "maximized": true, "visible": true, "decorated": true, "fullscreen": true},
                          "main": )" +
                          window_object() + "}",
                      {{"main", saved}}},
        accepted_case{"escaped label", R"({"ma\u0069n": )" + window_object() + "}", {{"main", saved}}},
        accepted_case{
            "leading byte-order mark", "\xEF\xBB\xBF{\"main\": " + window_object() + "}", {{"main", saved}}}),
    case_name<accepted_case>);

struct rejected_case {
    const char* what;
    std::string text;
};

class rejected_files : public ::testing::TestWithParam<rejected_case> {};

TEST_P(rejected_files, give_no_table) {
    EXPECT_FALSE(parse_state_table(GetParam().text).has_value());
}

// Any flaw spoils the whole file, even one bad window beside a good one. Integers must be plain
// JSON integers within their field's range (uint32 for width and height, int32 for positions),
// known members may not repeat, and even an unknown member's number must lie within double range.
INSTANTIATE_TEST_SUITE_P(
    cases, rejected_files,
    ::testing::Values(
        rejected_case{"nothing", ""}, rejected_case{"white space only", "  \n"},
        rejected_case{"broken JSON", R"({"main": {"width": 1000,)"},
        rejected_case{"missing closing brace", R"({"main": )" + window_object()},
        rejected_case{"trailing text", R"({"main": )" + window_object() + "} x"},
        rejected_case{"second document", "{} {}"}, rejected_case{"comment", "{} // note"},
        rejected_case{"top level array", "[]"}, rejected_case{"top level string", R"("main")"},
        rejected_case{"top level number", "0"}, rejected_case{"top level null", "null"},
        rejected_case{"window is not an object", R"({"main": 1})"},
        rejected_case{"window is an array", R"({"main": []})"},
        rejected_case{"window is null", R"({"main": null})"},
        rejected_case{"missing fullscreen", with(R"(, "fullscreen": false)", "")},
        rejected_case{"missing width", with(R"("width": 1000, )", "")},
        rejected_case{"empty window object", R"({"main": {}})"},
        rejected_case{"duplicate member", with(R"("width": 1000)", R"("width": 1000, "width": 1000)")},
        rejected_case{"duplicate boolean member",
                      with(R"("visible": true)", R"("visible": true, "visible": true)")},
        rejected_case{"negative width", with(R"("width": 1000)", R"("width": -1)")},
        rejected_case{"negative height", with(R"("height": 700)", R"("height": -700)")},
        rejected_case{"width 2^32", with(R"("width": 1000)", R"("width": 4294967296)")},
        rejected_case{"width beyond 64 bits", with(R"("width": 1000)", R"("width": 18446744073709551616)")},
        rejected_case{"x 2^31", with(R"("x": 100)", R"("x": 2147483648)")},
        rejected_case{"x below -2^31", with(R"("x": 100)", R"("x": -2147483649)")},
        rejected_case{"prev_y far below", with(R"("prev_y": 0)", R"("prev_y": -9223372036854775808)")},
        rejected_case{"width as text", with(R"("width": 1000)", R"("width": "1000")")},
        rejected_case{"width as fraction", with(R"("width": 1000)", R"("width": 1000.0)")},
        rejected_case{"width with exponent", with(R"("width": 1000)", R"("width": 1e3)")},
        rejected_case{"width null", with(R"("width": 1000)", R"("width": null)")},
        rejected_case{"width boolean", with(R"("width": 1000)", R"("width": true)")},
        rejected_case{"width object", with(R"("width": 1000)", R"("width": {})")},
        rejected_case{"width array", with(R"("width": 1000)", R"("width": [1000])")},
        rejected_case{"flag as number", with(R"("maximized": false)", R"("maximized": 0)")},
        rejected_case{"flag as text", with(R"("maximized": false)", R"("maximized": "false")")},
        rejected_case{"one bad window spoils the good one",
                      R"({"main": )" + window_object() + R"(, "other": {"width": 1}})"},
        rejected_case{"invalid UTF-8 in a label", "{\"ma\xffin\": " + window_object() + "}"},
        rejected_case{"raw control character in a label", "{\"ma\x01in\": " + window_object() + "}"},
        rejected_case{"single quotes", "{'main': 1}"}, rejected_case{"byte-order mark alone", "\xEF\xBB\xBF"},
        rejected_case{"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}"},
        rejected_case{"part of a byte-order mark", "\xEF\xBB{}"},
        rejected_case{"byte-order mark after white space", " \xEF\xBB\xBF{}"},
        rejected_case{"UTF-16 byte-order mark", "\xFF\xFE{}"},
        rejected_case{"number beyond the float range, even unknown",
                      with(R"("x": 100)", R"("x": 100, "z": 1e999)")}),
    case_name<rejected_case>);

// The limit applies to the whole text: "{}" plus state_file_size_limit spaces is two bytes over
// and refused, while the same text cut back to exactly the limit is accepted, trailing white space
// and all.
TEST(state_file_reader, rejects_text_over_the_size_limit) {
    std::string text = "{}";
    text.append(state_file_size_limit, ' ');
    EXPECT_FALSE(parse_state_table(text).has_value());
    text.resize(state_file_size_limit);
    EXPECT_TRUE(parse_state_table(text).has_value());
}

TEST(state_file_writer, never_writes_a_byte_order_mark) {
    // Even a label that is itself a byte-order mark is written inside quotes after the opening
    // brace; rfind(x, 0) tests only for a prefix.
    for (const state_table& table : {state_table{}, state_table{{"\xEF\xBB\xBF", {}}}}) {
        EXPECT_NE(write_state_table(table).rfind("\xEF\xBB\xBF", 0), 0u);
    }
}

// A table of `count` records whose labels are `label_size` bytes long ("0...0", "0...1", ...).
state_table table_of(std::size_t count, std::size_t label_size) {
    // Labels are zero-padded decimal indices, so while count stays below 10^label_size they share
    // one length and sort in index order; e.g. table_of(2, 8) holds "00000000" and "00000001".
    state_table table;
    for (std::size_t i = 0; i < count; ++i) {
        std::string label = std::to_string(i);
        label.insert(0, label_size - label.size(), '0');
        table[label] = saved;
    }
    return table;
}

TEST(state_file_limit, a_table_written_at_exactly_the_limit_is_kept_whole_and_reads_back) {
    // Every record with an eight-byte label writes as the same number of bytes, and each one past the first
    // adds its separator too; the last label is then stretched so that the file ends exactly at the limit.
    const std::size_t per_record =
        write_state_table(table_of(2, 8)).size() - write_state_table(table_of(1, 8)).size();
    // Dividing by per_record estimates how many records fit; missing is then measured from the
    // real output and made up by lengthening the last label.
    state_table table = table_of((state_file_size_limit - 2) / per_record, 8);
    const std::size_t missing = state_file_size_limit - write_state_table(table).size();
    auto last = std::prev(table.end());
    // A map key cannot be changed in place, so the record is reinserted under the longer label,
    // which still sorts last because it keeps its prefix.
    table[last->first + std::string(missing, 'x')] = last->second;
    table.erase(last);
    ASSERT_EQ(write_state_table(table).size(), state_file_size_limit);

    // At exactly the limit the table comes back unchanged, even though "main" is not in it.
    EXPECT_EQ(fit_state_table(table, "main", state_file_size_limit), table);
    EXPECT_EQ(parse_state_table(write_state_table(table)), table);

    // One byte more and a record has to go: never the first one asked for.
    const std::string first = table.begin()->first;
    auto longer = table;
    auto stretched = std::prev(longer.end());
    longer[stretched->first + "y"] = stretched->second;
    longer.erase(stretched);
    // One byte over, with the asked-for "main" added; it sorts after every label made of digits.
    longer["main"] = saved;
    const state_table kept = fit_state_table(longer, "main", state_file_size_limit);
    EXPECT_LE(write_state_table(kept).size(), state_file_size_limit);
    EXPECT_TRUE(kept.contains("main"));
    EXPECT_TRUE(kept.contains(first));
    // At least one record was dropped, yet both the asked-for record and the first in label order
    // survive.
    EXPECT_LT(kept.size(), longer.size());
    EXPECT_EQ(parse_state_table(write_state_table(kept)), kept);
}

// The rows show the order in which records are kept: the asked-for "main" first, then the others
// in label order while they still fit. A limit below the size of "main" alone gives an empty
// table.
TEST(state_file_limit, keeps_the_first_record_and_what_fits_of_the_rest) {
    const state_table table{{"a", saved}, {"main", {1, 2, 3, 4, 5, 6, true, true, true, true}}, {"z", saved}};
    const std::size_t whole = write_state_table(table).size();
    const std::size_t one = write_state_table({{"main", table.at("main")}}).size();
    const std::size_t two = write_state_table({{"main", table.at("main")}, {"a", saved}}).size();
    struct row {
        std::size_t limit;
        state_table expected;
    };
    for (const row& r :
         {row{whole, table}, row{whole - 1, {{"a", saved}, {"main", table.at("main")}}},
          row{two, {{"a", saved}, {"main", table.at("main")}}}, row{two - 1, {{"main", table.at("main")}}},
          row{one, {{"main", table.at("main")}}}, row{one - 1, {}}}) {
        SCOPED_TRACE(r.limit);
        EXPECT_EQ(fit_state_table(table, "main", r.limit), r.expected);
    }
    // Without the first record in the table the others are taken in label order.
    EXPECT_EQ(fit_state_table(table, "none", two), (state_table{{"a", saved}, {"main", table.at("main")}}));
}

}  // namespace
}  // namespace vesk::state
