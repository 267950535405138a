/*
 * Wraps a window-state store as a shell plug-in. initialize builds the store in the application's
 * roaming folder, tracking the window labelled "main", and loads it. The window callbacks forward
 * creation, moves, resizes and close requests to the store. exit hands the store a lookup from
 * label to open window. All four callbacks share one heap slot through a shared_ptr, so the store
 * made in initialize is reachable from the others and outlives this function.
 */
#include "startup/window_state_plugin.h"

#include <memory>

#include "state/window_state_store.h"

namespace vesk {
namespace {

// The store needs the shell's roaming folder, which exists only once the shell is being built, so it is made
// in initialize and shared by the plug-in's callbacks.
struct store_slot {
    // Stays null until initialize runs, and every other callback tests it first.
    std::unique_ptr<state::window_state_store> store;
};

}  // namespace

shell::plugin window_state_plugin() {
    auto slot = std::make_shared<store_slot>();
    shell::plugin plugin;
    plugin.name = "window-state";
    plugin.initialize = [slot](shell::application& app) -> status {
        state::store_config config;
        config.folder = app.roaming_data_folder();
        config.tracked_label = "main";
        slot->store = std::make_unique<state::window_state_store>(std::move(config));
        slot->store->load();
        return {};
    };
    plugin.window_created = [slot](shell::application&, shell::window& window) {
        if (slot->store) slot->store->window_ready(window.label(), window);
    };
    plugin.window_event = [slot](shell::application&, shell::window& window,
                                 const shell::window_event& event) {
        // Events that arrive before initialize has run, or when it never ran, are dropped instead
        // of reaching a null store.
        if (!slot->store) return;
        switch (event.kind) {
            case shell::window_event_kind::moved:
                slot->store->on_moved(window.label(), window, event.position);
                break;
            case shell::window_event_kind::resized:
                slot->store->on_resized(window.label(), window, event.extent);
                break;
            case shell::window_event_kind::close_requested:
                slot->store->on_close_requested(window.label(), window);
                break;
        }
    };
    plugin.exit = [slot](shell::application& app) {
        if (!slot->store) return;
        // find_window gives null for a label no open window has, and the store receives that null
        // as it is.
        slot->store->on_exit(
            [&app](std::string_view label) -> state::state_window* { return app.find_window(label); });
    };
    return plugin;
}

}  // namespace vesk
