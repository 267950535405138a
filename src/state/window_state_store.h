// Remembers the main window's geometry and state between runs. The window shell owns one store and calls it:
//   load()                 once while the shell starts, before any window exists;
//   window_ready()         for every window it creates, once the window exists;
//   on_moved(), on_resized(), on_close_requested()   for every event of every window (the store ignores the
//                          windows it does not track);
//   on_exit()              when the application ends; writes the file.
// All of them on the UI thread. Nothing here fails loudly: a missing or invalid file starts an empty table, a
// failed restore leaves the window as far as it got, a failed save loses this run's state.
//
// Locks: the table lock guards the table; the restoring guard is held for the whole of a restore, taken
// first. The move and resize handlers only try the guard and drop their event when it is held, so the moves
// and resizes a restore causes are not recorded.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "state/restoring_guard.h"
#include "state/state_window.h"
#include "state/window_record.h"

namespace vesk::state {

struct store_config {
    // Holds the file; empty when the platform names no such folder, and then nothing is read or written.
    std::filesystem::path folder;
    // The one window whose state is restored and tracked.
    std::string tracked_label = "main";
};

// The configuration the program runs with: the per-user roaming folder of the application, window "main".
store_config default_store_config();

// Finds an open window by label; nullptr when none has it.
using window_lookup = std::function<state_window*(std::string_view label)>;

class window_state_store {
  public:
    explicit window_state_store(store_config config);

    // Reads the file into the table; any problem with it leaves the table empty.
    void load();

    // For a tracked window: restores it, keeps a record for it and starts following its events.
    void window_ready(std::string_view label, state_window& window);

    // Applies the label's saved record to the window, or, without one, records the window's present state
    // and shows it. Stops at the first window operation that fails and returns that failure.
    status restore(std::string_view label, state_window& window);

    void on_moved(std::string_view label, state_window& window, point outer);
    void on_resized(std::string_view label, state_window& window, size inner);
    void on_close_requested(std::string_view label, state_window& window);

    // Saves, ignoring failure.
    void on_exit(const window_lookup& find_open_window);

    // Updates every record whose window is still open from that window, then writes the table: the tracked
    // window's record first, the others while the file stays within the reader's size limit.
    status save(const window_lookup& find_open_window);

    state_table table() const;

  private:
    bool is_tracked(std::string_view label) const;

    const store_config config_;
    restoring_guard restoring_;
    mutable std::mutex table_lock_;
    state_table table_;
    std::set<std::string, std::less<>> tracked_;
};

}  // namespace vesk::state
