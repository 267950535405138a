#include "startup/reactivation.h"

namespace vesk {

void reactivate_main_window(shell::application& app, std::span<const std::string> /*args*/,
                            std::string_view /*cwd*/) {
    shell::window* const main = app.find_window("main");
    if (main == nullptr) return;
    // Each failure is dropped: a window that cannot be unminimised may still be shown and focused.
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
}

}  // namespace vesk
