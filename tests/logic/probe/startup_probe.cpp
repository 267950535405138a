// Runs start-up on the shell double in one situation and exits with start-up's status, so that a test can
// check what a real start would print and return. Usage: startup_probe normal|thread|settings|shell|setup
#include <cstddef>
#include <string_view>
#include <utility>

#include "fakes/fake_shell.h"
#include "startup/start_up.h"

int main(int argc, char** argv) {
    const std::string_view situation = argc > 1 ? argv[1] : "normal";
    vesk::fake::fake_application app;
    vesk::fake::installed_shell().app = &app;

    vesk::start_up_plan plan;
    plan.args = {"startup_probe"};
    if (situation == "thread") {
        plan.settings_stack = std::size_t{1} << 62;  // no system has that much address space
    } else if (situation == "settings") {
        plan.build_settings = []() -> vesk::result<vesk::builtin_settings> {
            return vesk::error{"sin memoria para la tabla"};
        };
    } else if (situation == "shell") {
        vesk::fake::installed_shell().build_error = "no hay pantalla";
    } else if (situation == "setup") {
        app.fail("build_window", "a window labelled \"main\" already exists");
    }
    return vesk::start_up(std::move(plan));
}
