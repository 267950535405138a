#include "startup/plugin_calls.h"

namespace vesk::shell {

status initialize_plugins(application& app, const std::vector<plugin>& plugins) {
    for (const plugin& each : plugins) {
        if (!each.initialize) continue;
        if (status outcome = each.initialize(app); !outcome) {
            return error{"plug-in " + each.name + ": " + outcome.err().message};
        }
    }
    return {};
}

void tell_window_created(application& app, window& created, const std::vector<plugin>& plugins) {
    for (const plugin& each : plugins) {
        if (each.window_created) each.window_created(app, created);
    }
}

void tell_window_event(application& app, window& target, const window_event& event,
                       const std::vector<plugin>& plugins) {
    for (const plugin& each : plugins) {
        if (each.window_event) each.window_event(app, target, event);
    }
}

void tell_exit(application& app, const std::vector<plugin>& plugins) {
    // Last registered, first to finish: the single-instance guard, registered first so that it stops a
    // second start before anything else, lets go only once the window state is written. A start that came
    // in earlier would find no running instance and read the file before it was up to date.
    for (auto each = plugins.rbegin(); each != plugins.rend(); ++each) {
        if (each->exit) each->exit(app);
    }
}

}  // namespace vesk::shell
