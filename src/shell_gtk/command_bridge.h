// The command bridge: page scripts call shell operations through the script-message channel "vesk",
//   window.webkit.messageHandlers.vesk.postMessage({cmd: "window:inner_size", args: {}})
// which answers with a promise. A call runs only when the page grant covers the calling window, the calling
// page's origin and the operation; every other call is rejected with the shell's error and has no effect.
#pragma once

#include <string>
#include <string_view>

namespace vesk::shell_gtk {

class gtk_shell;
class web_window;

inline constexpr std::string_view bridge_channel = "vesk";

void attach_command_bridge(gtk_shell& shell, web_window& window);
void detach_command_bridge(web_window& window);

// The origin a call comes from: "<scheme>://<host>[:<port>]" of the page's address, "null" when it has no
// host.
std::string page_origin(std::string_view page_address);

}  // namespace vesk::shell_gtk
