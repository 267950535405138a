/*
 * Keeps one record per window label in table_, guarded by table_lock_, and moves state between
 * records and live windows: apply_record pushes a record into a window, while record_of and
 * update_from read one out. window_ready restores the tracked window and only then marks it
 * tracked, after which the move and resize handlers follow it while no restore holds the guard.
 * Closing and saving refresh records from open windows, and save writes the table trimmed to the
 * reader's size limit.
 */
#include "state/window_state_store.h"

#include <cstdint>
#include <utility>

#include "state/replace_file.h"
#include "state/state_file_place.h"
#include "state/state_file_reader.h"
#include "state/state_file_writer.h"

namespace vesk::state {
namespace {

// A query that fails counts as "no".
bool flag(const result<bool>& answer) {
    return answer && *answer;
}

// Widened to 64 bits so that left plus width cannot overflow. The range is half-open: a monitor at
// x 0 of width 1920 holds 0 to 1919, and 1920 belongs to the next one.
bool corner_on(const monitor& m, std::int64_t x, std::int64_t y) {
    const std::int64_t left = m.position.x;
    const std::int64_t top = m.position.y;
    return left <= x && x < left + m.extent.width && top <= y && y < top + m.extent.height;
}

// One of the rectangle's four corners lies on the monitor; the right and bottom edges are not part of it.
bool reaches(const monitor& m, const window_record& r) {
    const std::int64_t left = r.x;
    const std::int64_t top = r.y;
    // Testing corners lets a window partly off-screen count: x -100 with width 800 has its right
    // edge at 700, on a monitor starting at 0.
    const std::int64_t right = left + r.width;
    const std::int64_t bottom = top + r.height;
    return corner_on(m, left, top) || corner_on(m, right, top) || corner_on(m, left, bottom) ||
           corner_on(m, right, bottom);
}

// Decorations, position, size, maximised, full screen, visibility: in that order, up to the first failure.
status apply_record(const window_record& r, state_window& window) {
    if (auto s = window.set_decorations(r.decorated); !s) return s;

    // A maximised window is placed where it was before maximising, so that un-maximising returns there.
    const point target = r.maximized ? point{r.prev_x, r.prev_y} : point{r.x, r.y};
    // The reach test uses the recorded x, y and size, not target. The position is set once for
    // every monitor the rectangle reaches; with no monitor listed or none reached, the window
    // stays where the shell put it.
    for (const monitor& m : window.monitors()) {
        if (!reaches(m, r)) continue;
        if (auto s = window.set_position(target); !s) return s;
    }

    if (auto s = window.set_size(size{r.width, r.height}); !s) return s;
    if (r.maximized) {
        if (auto s = window.maximize(); !s) return s;
    }
    if (auto s = window.set_fullscreen(r.fullscreen); !s) return s;
    // A record saved as hidden only skips showing; nothing here hides the window.
    if (r.visible) {
        if (auto s = window.show(); !s) return s;
        if (auto s = window.set_focus(); !s) return s;
    }
    return {};
}

// Any failing query fails the whole record except the position; prev_x and prev_y stay 0.
result<window_record> record_of(const state_window& window) {
    auto inner = window.inner_size();
    if (!inner) return inner.err();
    auto maximized = window.is_maximized();
    if (!maximized) return maximized.err();
    auto visible = window.is_visible();
    if (!visible) return visible.err();
    auto decorated = window.is_decorated();
    if (!decorated) return decorated.err();
    auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return fullscreen.err();

    window_record r;
    r.width = inner->width;
    r.height = inner->height;
    // A window that cannot learn its place (Wayland) keeps 0,0, which a restore there never applies.
    if (auto outer = window.outer_position()) {
        r.x = outer->x;
        r.y = outer->y;
    }
    r.maximized = *maximized;
    r.visible = *visible;
    r.decorated = *decorated;
    r.fullscreen = *fullscreen;
    return r;
}

// Size and position are taken only from a window in its normal state: a maximised window's are the monitor's,
// and a minimised one's mean nothing. A flag whose query fails keeps its recorded value.
void update_from(window_record& r, const state_window& window) {
    const bool maximized = flag(window.is_maximized());
    const bool minimized = flag(window.is_minimized());
    r.maximized = maximized;
    if (auto v = window.is_fullscreen()) r.fullscreen = *v;
    if (auto v = window.is_decorated()) r.decorated = *v;
    if (auto v = window.is_visible()) r.visible = *v;
    // The flags above are taken even from a maximised or minimised window; only the geometry is
    // left as recorded. A zero width or height is not taken either.
    if (maximized || minimized) return;
    if (auto inner = window.inner_size(); inner && inner->width > 0 && inner->height > 0) {
        r.width = inner->width;
        r.height = inner->height;
    }
    if (auto outer = window.outer_position()) {
        r.x = outer->x;
        r.y = outer->y;
    }
}

}  // namespace

store_config default_store_config() {
    store_config config;
    if (auto folder = default_state_folder()) config.folder = std::move(*folder);
    return config;
}

window_state_store::window_state_store(store_config config) : config_(std::move(config)) {}

void window_state_store::load() {
    state_table loaded;
    // The file is read before the lock is taken; a missing folder or a rejected file replaces the
    // table with an empty one.
    if (!config_.folder.empty()) {
        if (auto read = read_state_file(state_file_in(config_.folder))) loaded = std::move(*read);
    }
    std::lock_guard lock(table_lock_);
    table_ = std::move(loaded);
}

void window_state_store::window_ready(std::string_view label, state_window& window) {
    if (label != config_.tracked_label) return;
    (void)restore(label, window);
    std::lock_guard lock(table_lock_);
    table_.try_emplace(std::string(label));
    tracked_.emplace(label);
}

status window_state_store::restore(std::string_view label, state_window& window) {
    // The guard is taken first, then the table lock. The window setters run with both held, so the
    // move and resize handlers they trigger drop their events.
    std::lock_guard restoring(restoring_);
    std::lock_guard lock(table_lock_);

    if (auto saved = table_.find(label); saved != table_.end() && !is_empty_record(saved->second)) {
        return apply_record(saved->second, window);
    }
    auto present = record_of(window);
    if (!present) return present.err();
    present->visible = true;  // shown right here, even when the shell shows its windows only after this
    table_.insert_or_assign(std::string(label), *present);
    if (auto s = window.show(); !s) return s;
    return window.set_focus();
}

bool window_state_store::is_tracked(std::string_view label) const {
    return tracked_.contains(label);
}

void window_state_store::on_moved(std::string_view label, state_window& window, point outer) {
    std::unique_lock restoring(restoring_, std::try_to_lock);
    if (!restoring.owns_lock()) return;
    std::lock_guard lock(table_lock_);
    if (!is_tracked(label)) return;
    auto found = table_.find(label);
    if (found == table_.end() || flag(window.is_minimized())) return;
    window_record& r = found->second;
    // The old place moves into prev: a window at 100,50 maximised onto a monitor at 0,0 ends with
    // x 0 and prev_x 100, which apply_record uses to place it before maximising again.
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.x = outer.x;
    r.y = outer.y;
}

void window_state_store::on_resized(std::string_view label, state_window& window, size inner) {
    std::unique_lock restoring(restoring_, std::try_to_lock);
    if (!restoring.owns_lock()) return;
    std::lock_guard lock(table_lock_);
    if (!is_tracked(label)) return;
    auto found = table_.find(label);
    // A maximised or minimised window's size is not its own, so it is not recorded.
    if (found == table_.end() || flag(window.is_minimized()) || flag(window.is_maximized())) return;
    found->second.width = inner.width;
    found->second.height = inner.height;
}

void window_state_store::on_close_requested(std::string_view label, state_window& window) {
    std::lock_guard lock(table_lock_);
    if (!is_tracked(label)) return;
    if (auto found = table_.find(label); found != table_.end()) update_from(found->second, window);
}

void window_state_store::on_exit(const window_lookup& find_open_window) {
    (void)save(find_open_window);
}

status window_state_store::save(const window_lookup& find_open_window) {
    std::lock_guard lock(table_lock_);
    // An empty lookup skips the refresh. A missing folder fails the save only after the in-memory
    // records were refreshed.
    if (find_open_window) {
        for (auto& [label, record] : table_) {
            if (state_window* open = find_open_window(label)) update_from(record, *open);
        }
    }
    if (config_.folder.empty()) return error{"no folder for the window-state file"};
    // Trimming to the limit the reader applies, tracked label first, keeps the written file one
    // that read_state_file accepts.
    return replace_file(
        state_file_in(config_.folder),
        write_state_table(fit_state_table(table_, config_.tracked_label, state_file_size_limit)));
}

state_table window_state_store::table() const {
    std::lock_guard lock(table_lock_);
    return table_;
}

}  // namespace vesk::state
