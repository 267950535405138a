/*
 * Drives window_state_store through simulated program runs over a temporary folder and a
 * fake_window that logs each operation as a string such as "position 100 50". The store_run
 * fixture follows the shell's order: load, wire the window's move and resize callbacks, report the
 * window ready, then a close request and exit, after which the file holds the saved table. Checks
 * compare the fake window's call log with the expected restore sequence, and the store's table or
 * the file read back with expected records. Setting the fake window's failing field to an
 * operation name makes that operation fail, which reaches the store's failure paths.
 */
#include "state/window_state_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"
#include "state/state_file_place.h"
#include "state/state_file_reader.h"
#include "state/state_file_writer.h"
#include "temp_folder.h"

namespace vesk::state {
namespace {

using calls = std::vector<std::string>;
using testing::fake_window;
using testing::read_file;
using testing::temp_folder;
using testing::write_file;

// A normal 1000 by 700 window at 100,50, wholly inside the primary monitor below, with prev_x and
// prev_y at zero, visible and decorated; the fields run width, height, x, y, prev_x, prev_y,
// maximized, visible, decorated, fullscreen.
const window_record on_primary{1000, 700, 100, 50, 0, 0, false, true, true, false};

// One run of the program: a store over a folder, and the main window wired to it as the shell would.
class store_run : public ::testing::Test {
  protected:
    // The same place the stores compute, since each test builds its store over {folder.path()}.
    std::filesystem::path file() const { return state_file_in(folder.path()); }

    // Must run before the store is built so that load finds the table.
    void save_file(const state_table& table) { write_file(file(), write_state_table(table)); }

    state_table file_table() const {
        // A missing or unreadable file becomes a table with one "unreadable" record, so a
        // comparison with an expected table fails rather than matching by accident.
        return read_state_file(file()).value_or(state_table{{"unreadable", {}}});
    }

    // The shell reports the window's own moves and resizes as they happen.
    void wire(window_state_store& store, fake_window& window, const std::string& label = "main") {
        // The store and window are captured by reference and must outlive every reported move; the
        // label is captured by value because the default argument is a temporary.
        window.moved = [&store, &window, label](point p) { store.on_moved(label, window, p); };
        window.resized = [&store, &window, label](size s) { store.on_resized(label, window, s); };
    }

    // Start-up: load, then the window is built and reported ready.
    void start(window_state_store& store, fake_window& window) {
        // Load comes first so the saved record is in the table when window_ready restores it, and
        // the callbacks are wired before the restore runs, as in the shell.
        store.load();
        wire(store, window);
        store.window_ready("main", window);
    }

    // The user closes the last window: close request, the window goes, the application exits.
    void close_and_exit(window_state_store& store, fake_window& window) {
        store.on_close_requested("main", window);
        // The lookup returns nullptr for every label, so no window counts as still open and the
        // record taken at the close request is what gets saved.
        store.on_exit([](std::string_view) -> state_window* { return nullptr; });
    }

    // Fresh for each test and removed at its end, so no file carries over between tests.
    temp_folder folder;
};

// With no file, nothing is restored; the window's own state is recorded instead of a default.
TEST_F(store_run, first_start_records_the_window_as_built_and_saves_it) {
    window_state_store store({folder.path()});
    fake_window window;  // as the factory builds it: maximised on the primary monitor
    window.maximized = true;
    window.inner = {1920, 1017};
    window.outer = {-8, -8};

    start(store, window);
    EXPECT_EQ(window.calls, (calls{"show", "focus"}));

    close_and_exit(store, window);
    // The built window's inner size, outer position and maximised state are taken as they are;
    // prev_x and prev_y stay zero because the window was never normal in this run.
    EXPECT_EQ(file_table(), (state_table{{"main", {1920, 1017, -8, -8, 0, 0, true, true, true, false}}}));
}

// An all-zero record is treated as no record: the window is only shown and its own geometry is
// recorded, as on a first start.
TEST_F(store_run, empty_record_counts_as_no_saved_state) {
    save_file({{"main", {}}});
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    EXPECT_EQ(window.calls, (calls{"show", "focus"}));
    EXPECT_EQ(store.table().at("main"), (window_record{1280, 800, 320, 140, 0, 0, false, true, true, false}));
}

// what names the instance, saved is written to the file, screens are the monitors the fake window
// reports, expected is its exact call log.
struct restore_case {
    const char* what;
    window_record saved;
    std::vector<monitor> screens;
    calls expected;
};

class restore_cases : public store_run, public ::testing::WithParamInterface<restore_case> {};

TEST_P(restore_cases, apply_the_saved_record) {
    save_file({{"main", GetParam().saved}});
    window_state_store store({folder.path()});
    fake_window window;
    window.screens = GetParam().screens;
    start(store, window);
    EXPECT_EQ(window.calls, GetParam().expected);
    // The restore's own moves and resizes are not recorded.
    EXPECT_EQ(store.table().at("main"), GetParam().saved);
}

// A monitor is {position, size}; the primary covers columns 0 to 1919 and rows 0 to 1079.
const monitor primary_monitor{{0, 0}, {1920, 1080}};
std::vector<monitor> primary() {
    return {primary_monitor};
}
// The second monitor starts at x 1920, exactly where the primary ends.
std::vector<monitor> side_by_side() {
    return {primary_monitor, {{1920, 0}, {2560, 1440}}};
}
// A monitor at negative x, listed before the primary.
std::vector<monitor> left_of_primary() {
    return {{{-1280, 0}, {1280, 1024}}, primary_monitor};
}

// Every case keeps the order decorations, position, size, maximize, fullscreen, show, focus.
// Position is sent only when the saved rectangle shares a pixel with a monitor: at x 1920 a window
// starts just past column 1919, so only the size goes, while at 1919 one column overlaps. At
// -999,-699 the far corner lands on pixel 0,0. A window spanning x 1500 to 2499 overlaps both
// side-by-side monitors and gets one position each. A maximised record is placed at prev_x,
// prev_y. Hidden records get no show or focus.
INSTANTIATE_TEST_SUITE_P(
    cases, restore_cases,
    ::testing::Values(
        restore_case{
            "on_a_monitor",
            on_primary,
            primary(),
            {"decorations on", "position 100 50", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{"maximised_goes_to_its_place_from_before",
                     {1000, 700, 0, 0, 100, 50, true, true, true, false},
                     primary(),
                     {"decorations on", "position 100 50", "size 1000 700", "maximize", "fullscreen off",
                      "show", "focus"}},
        restore_case{"outside_every_monitor_keeps_only_the_size",
                     {1000, 700, 5000, 3000, 0, 0, false, true, true, false},
                     side_by_side(),
                     {"decorations on", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{"left_edge_on_a_right_edge_is_off_the_monitor",
                     {1000, 700, 1920, 50, 0, 0, false, true, true, false},
                     primary(),
                     {"decorations on", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{"top_edge_on_a_bottom_edge_is_off_the_monitor",
                     {1000, 700, 100, 1080, 0, 0, false, true, true, false},
                     primary(),
                     {"decorations on", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{
            "one_pixel_inside_the_right_edge_is_on_it",
            {1000, 700, 1919, 50, 0, 0, false, true, true, false},
            primary(),
            {"decorations on", "position 1919 50", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{
            "only_the_far_corner_on_a_monitor",
            {1000, 700, -999, -699, 0, 0, false, true, true, false},
            primary(),
            {"decorations on", "position -999 -699", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{"across_two_monitors_moves_once_for_each",
                     {1000, 700, 1500, 50, 0, 0, false, true, true, false},
                     side_by_side(),
                     {"decorations on", "position 1500 50", "position 1500 50", "size 1000 700",
                      "fullscreen off", "show", "focus"}},
        restore_case{
            "on_a_monitor_left_of_the_primary",
            {800, 600, -1200, 100, 0, 0, false, true, true, false},
            left_of_primary(),
            {"decorations on", "position -1200 100", "size 800 600", "fullscreen off", "show", "focus"}},
        restore_case{"far_beyond_the_32_bit_range_in_sum",
                     {4294967295u, 4294967295u, 2147483647, 2147483647, 0, 0, false, true, true, false},
                     primary(),
                     {"decorations on", "size 4294967295 4294967295", "fullscreen off", "show", "focus"}},
        restore_case{"no_monitor_listed",
                     on_primary,
                     {},
                     {"decorations on", "size 1000 700", "fullscreen off", "show", "focus"}},
        restore_case{"hidden_undecorated_full_screen",
                     {1000, 700, 100, 50, 0, 0, false, false, false, true},
                     primary(),
                     {"decorations off", "position 100 50", "size 1000 700", "fullscreen on"}}),
    [](const auto& each) { return std::string(each.param.what); });

// The first window operation that fails ends the restore; each step in turn.
TEST_F(store_run, a_failing_operation_ends_the_restore_where_it_happens) {
    // A maximised record whose restore uses all seven steps.
    const window_record saved{1000, 700, 0, 0, 100, 50, true, true, true, false};
    const calls all{
        "decorations on", "position 100 50", "size 1000 700", "maximize", "fullscreen off", "show", "focus"};
    save_file({{"main", saved}});
    for (std::size_t step = 0; step < all.size(); ++step) {
        SCOPED_TRACE(all[step]);
        window_state_store store({folder.path()});
        fake_window window;
        // The first word of each step, such as "position", makes that step fail; the log then
        // holds only the steps before it, without the failing call.
        window.failing = all[step].substr(0, all[step].find(' '));
        start(store, window);
        EXPECT_EQ(window.calls, calls(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(step)));
        // A failed restore leaves the saved record untouched.
        EXPECT_EQ(store.table().at("main"), saved);

        // Tracking goes on after a failed restore.
        window.failing.clear();
        // The restore may have maximised the window, and moves of a maximised window are not
        // recorded, so the flag is cleared before checking tracking.
        window.maximized = false;
        window.user_moves({7, 8});
        EXPECT_EQ(store.table().at("main").x, 7);
    }
}

// The failing decoration query stops the store from recording the window, so "main" holds a
// default-constructed record and the window is never shown.
TEST_F(store_run, a_failing_query_without_a_saved_record_records_nothing_and_shows_nothing) {
    window_state_store store({folder.path()});
    fake_window window;
    window.failing = "is_decorated";
    start(store, window);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(store.table().at("main"), window_record{});
}

// Each move keeps the place before it in prev_x and prev_y: after moves to 200,100 and 210,110 the
// record holds x 210, y 110, prev 200,100.
TEST_F(store_run, tracking_follows_moves_and_resizes_of_the_normal_window) {
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);

    window.user_moves({200, 100});
    window.user_resizes({1100, 750});
    window.user_moves({210, 110});
    EXPECT_EQ(store.table().at("main"),
              (window_record{1100, 750, 210, 110, 200, 100, false, true, true, false}));

    // Resizes while maximised and anything while minimised are not recorded.
    window.maximize();
    // Maximising leaves x and y at 0,0 and keeps the normal place 210,110 in prev_x, prev_y; the
    // width and the maximised flag are unchanged.
    EXPECT_EQ(store.table().at("main"), (window_record{1100, 750, 0, 0, 210, 110, false, true, true, false}));
    window.maximized = false;
    window.user_minimizes();
    // Minimising changes nothing in the record.
    EXPECT_EQ(store.table().at("main"), (window_record{1100, 750, 0, 0, 210, 110, false, true, true, false}));
}

// The window is both minimised and maximised, but a failing query answers no, so the move and then
// the resize are both recorded.
TEST_F(store_run, a_failing_state_query_counts_as_not_minimised_nor_maximised) {
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    window.minimized = true;
    window.maximized = true;
    window.failing = "is_minimized";
    window.user_moves({5, 6});
    EXPECT_EQ(store.table().at("main").x, 5);
    window.failing = "is_maximized";
    window.minimized = false;
    window.user_resizes({900, 600});
    EXPECT_EQ(store.table().at("main").width, 900u);
}

// Only "main" is restored and tracked: the popup gets no calls and its saved record is unchanged
// after moves, a resize and a close request.
TEST_F(store_run, other_windows_are_neither_restored_nor_tracked) {
    save_file({{"ventana-1", on_primary}});
    window_state_store store({folder.path()});
    store.load();
    fake_window popup;
    wire(store, popup, "ventana-1");
    store.window_ready("ventana-1", popup);
    popup.user_moves({1, 2});
    popup.user_resizes({300, 200});
    store.on_close_requested("ventana-1", popup);
    EXPECT_TRUE(popup.calls.empty());
    EXPECT_EQ(store.table(), (state_table{{"ventana-1", on_primary}}));

    // Nor is "main" before the shell reports it ready.
    fake_window early;
    wire(store, early);
    early.user_moves({3, 4});
    store.on_close_requested("main", early);
    EXPECT_FALSE(store.table().contains("main"));
}

// The resize while maximised is ignored, so 1000 by 700 stays; prev 100,50 keeps the normal place,
// and the next start returns there and then maximises.
TEST_F(store_run, close_while_maximised_then_the_next_start_returns_to_the_old_place) {
    save_file({{"main", on_primary}});
    {
        window_state_store store({folder.path()});
        fake_window window;
        start(store, window);
        window.maximize();
        window.user_resizes({1920, 1040});
        close_and_exit(store, window);
    }
    // x and y hold 0,0 from maximising, while the normal place survives in prev_x, prev_y.
    EXPECT_EQ(file_table(), (state_table{{"main", {1000, 700, 0, 0, 100, 50, true, true, true, false}}}));

    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    EXPECT_EQ(window.calls, (calls{"decorations on", "position 100 50", "size 1000 700", "maximize",
                                   "fullscreen off", "show", "focus"}));
}

// The move to 150,60 is saved with its earlier place 100,50 in prev; the minimised state itself
// leaves no trace.
TEST_F(store_run, close_while_minimised_keeps_the_last_normal_geometry) {
    save_file({{"main", on_primary}});
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    window.user_moves({150, 60});
    window.user_minimizes();
    close_and_exit(store, window);
    EXPECT_EQ(file_table(), (state_table{{"main", {1000, 700, 150, 60, 100, 50, false, true, true, false}}}));
}

TEST_F(store_run, close_takes_the_normal_window_as_it_is) {
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    // The 0 by 0 size is refused, so 1280 by 800 stays, while the position 40,30 and the
    // undecorated state are taken at close.
    window.inner = {0, 0};  // a size with a zero side is not taken; the position is
    window.outer = {40, 30};
    window.decorated = false;
    // With the visibility query failing, the recorded true stays.
    window.failing = "is_visible";  // kept as recorded
    close_and_exit(store, window);
    EXPECT_EQ(file_table(), (state_table{{"main", {1280, 800, 40, 30, 0, 0, false, true, false, false}}}));
}

// A Wayland window cannot learn its place: the store keeps the size and the maximised state it can know and
// leaves the saved place as it was, never zeros.
TEST_F(store_run, a_window_that_cannot_tell_its_place_keeps_the_saved_one) {
    {
        window_state_store store({folder.path()});
        fake_window window;
        window.failing = "outer_position";
        // Without a known place the record still holds zeros for x and y on a first start.
        start(store, window);  // no saved record: recorded and shown all the same
        EXPECT_EQ(window.calls, (calls{"show", "focus"}));
        close_and_exit(store, window);
    }
    EXPECT_EQ(file_table(), (state_table{{"main", {1280, 800, 0, 0, 0, 0, false, true, true, false}}}));

    // With a saved record, the saved place 100,50 survives; the resize and the maximised state are
    // still taken at close.
    save_file({{"main", on_primary}});
    window_state_store store({folder.path()});
    fake_window window;
    window.failing = "outer_position";
    start(store, window);
    window.user_resizes({900, 600});
    window.maximized = true;
    close_and_exit(store, window);
    EXPECT_EQ(file_table(), (state_table{{"main", {900, 600, 100, 50, 0, 0, true, true, true, false}}}));
}

TEST_F(store_run, save_writes_other_labels_back_and_drops_unknown_members) {
    // "zoom" is an extra member and "other" has no window in this run.
    write_file(file(), R"({"main": {"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 0, "prev_y": 0,
                         "maximized": false, "visible": true, "decorated": true, "fullscreen": false,
                         "zoom": 1.25},
                "other": {"width": 3, "height": 4, "x": -5, "y": -6, "prev_x": 7, "prev_y": 8,
                          "maximized": true, "visible": false, "decorated": false, "fullscreen": true}})");
    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    close_and_exit(store, window);
    // Byte for byte: the extra member is gone, "other" is as it was.
    EXPECT_EQ(
        read_file(file()),
        write_state_table({{"main", on_primary}, {"other", {3, 4, -5, -6, 7, 8, true, false, false, true}}}));
}

// Builds a file of exactly the size limit that the reader accepts but that write_state_table would
// write too long, so saving has to shorten it.
TEST_F(store_run, a_file_read_at_the_size_limit_is_written_back_readable_with_the_main_window_kept) {
    // Written compactly, with "main" last in label order, the file just fits the reader's limit; the written
    // form of the same records is far longer.
    const std::string compact_record =
        R"({"width":3,"height":4,"x":5,"y":6,"prev_x":7,"prev_y":8,"maximized":false,"visible":true,)"
        R"("decorated":true,"fullscreen":false})";
    const std::string main_entry = R"("main":)" + compact_record;
    std::string text = "{";
    // Labels from 1000000 keep each entry at 11 bytes plus the record; the guard keeps room for
    // one more entry, the "main" entry and the closing brace.
    for (int i = 0; text.size() + 16 + compact_record.size() + main_entry.size() + 2 < state_file_size_limit;
         ++i) {
        text += "\"" + std::to_string(1000000 + i) + "\":" + compact_record + ",";
    }
    text += main_entry + "}";
    // Spaces pad the text to exactly the limit, which the reader still accepts.
    text.append(state_file_size_limit - text.size(), ' ');
    write_file(file(), text);
    ASSERT_TRUE(read_state_file(file()).has_value());
    // Rewriting the same table would pass the limit and be unreadable next time.
    ASSERT_GT(write_state_table(*read_state_file(file())).size(), state_file_size_limit);

    window_state_store store({folder.path()});
    fake_window window;
    start(store, window);
    close_and_exit(store, window);

    // The saved file fits the limit, keeps "main" as the store has it, and keeps more than "main"
    // alone.
    EXPECT_LE(std::filesystem::file_size(file()), state_file_size_limit);
    const auto again = read_state_file(file());
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(again->contains("main"));
    EXPECT_EQ(again->at("main"), store.table().at("main"));
    EXPECT_GT(again->size(), 1u);
}

// At save, a label whose window the lookup returns is refreshed from that window even though it
// was never tracked; "main" gets nullptr and keeps its record.
TEST_F(store_run, save_updates_each_record_whose_window_is_still_open) {
    save_file({{"main", on_primary}, {"ventana-1", on_primary}});
    window_state_store store({folder.path()});
    store.load();
    fake_window popup;
    popup.outer = {11, 12};
    popup.inner = {800, 600};
    ASSERT_TRUE(store.save(
        [&](std::string_view label) -> state_window* { return label == "ventana-1" ? &popup : nullptr; }));
    EXPECT_EQ(file_table(), (state_table{{"main", on_primary},
                                         {"ventana-1", {800, 600, 11, 12, 0, 0, false, true, true, false}}}));
}

TEST_F(store_run, an_invalid_file_starts_empty_and_is_overwritten_at_exit) {
    // Missing members, truncated text, a NUL byte, an array instead of an object, and an unending
    // object.
    const std::string invalid[] = {
        R"({"main": {"width": 1000}})",
        "{\"main\": ",
        std::string(1, '\0'),
        "[]",
        "{",  // made 100 MB long below
    };
    for (const auto& text : invalid) {
        write_file(file(), text);
        // resize_file pads with zero bytes up to 100 MB, far past the size limit.
        if (text == "{") std::filesystem::resize_file(file(), std::uintmax_t{100} * 1024 * 1024);
        window_state_store store({folder.path()});
        fake_window window;
        start(store, window);
        EXPECT_EQ(window.calls, (calls{"show", "focus"}));
        close_and_exit(store, window);
        // Each invalid file gives default geometry and is replaced with a readable table at exit.
        EXPECT_EQ(file_table(),
                  (state_table{{"main", {1280, 800, 320, 140, 0, 0, false, true, true, false}}}));
    }
}

TEST_F(store_run, an_unusable_place_gives_defaults_and_silently_loses_the_save) {
    // A folder where the file should be.
    std::filesystem::create_directories(file());
    // A file where the folder should be.
    const temp_folder other;
    write_file(other.path() / "blocked", "x");

    // A folder where the file should be, a path under a plain file, and an empty path.
    for (const auto& place : {folder.path(), other.path() / "blocked", std::filesystem::path()}) {
        SCOPED_TRACE(place.string());
        window_state_store store({place});
        fake_window window;
        start(store, window);
        EXPECT_EQ(window.calls, (calls{"show", "focus"}));
        close_and_exit(store, window);
        // An empty lookup still reaches the write, which fails here and reports false.
        EXPECT_FALSE(store.save({}));
    }
    // Neither occupant is touched by the failed saves.
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    EXPECT_EQ(read_file(other.path() / "blocked"), "x");
}

}  // namespace
}  // namespace vesk::state
