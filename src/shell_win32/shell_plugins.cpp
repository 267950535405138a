// The Windows shell's two system plug-ins: the single-instance guard and the external-opening facility.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell_win32/shell_plugins.h"
#include "shell_win32/single_instance.h"
#include "shell_win32/system_open.h"
#include "startup/identity.h"
#include "startup/shell_entry.h"

namespace vesk::win32 {

status system_opener::open(std::string_view address) {
    result<std::wstring> file = address_for_default_handler(address);
    if (!file) return file.err();
    return ui_.post([file = std::move(*file)] { static_cast<void>(start_default_handler(file)); });
}

status system_opener::reveal(std::string_view path) {
    result<std::wstring> full = existing_full_path(path);
    if (!full) return full.err();
    return ui_.post([full = std::move(*full)] { static_cast<void>(show_selected_in_folder(full)); });
}

}  // namespace vesk::win32

namespace vesk::shell {

// The arguments start-up passes are not used: the guard reads this process's command line from the system,
// which on Windows keeps every argument's full Unicode text.
plugin single_instance_plugin(std::span<const std::string>, reactivation_handler on_second_start) {
    auto guard = std::make_shared<win32::single_instance>();
    plugin guard_plugin;
    guard_plugin.name = "single-instance";
    guard_plugin.initialize = [guard,
                               on_second_start = std::move(on_second_start)](application& app) -> status {
        *guard = win32::start_single_instance(identity::application_identifier,
                                              [&app, on_second_start](const second_start& start) {
                                                  if (on_second_start)
                                                      on_second_start(app, start.args, start.cwd);
                                              });
        if (guard->role == win32::instance_role::forwarded) std::exit(0);
        return {};
    };
    guard_plugin.exit = [guard](application&) { win32::stop_single_instance(*guard); };
    return guard_plugin;
}

// The facility itself is the shell's application::opener() (win32::system_opener); the plug-in adds nothing
// to pages.
plugin external_opening_plugin() {
    plugin opening;
    opening.name = "external-opening";
    return opening;
}

}  // namespace vesk::shell
