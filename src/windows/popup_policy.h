// Answers the pages' requests for new windows. The engine never opens a pop-up of its own: an in-app address
// becomes a secondary window ("ventana-<n>") built by the window factory on a worker thread, any other
// address goes to the operating system.
#pragma once

#include <cstdint>
#include <string>

#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// UI thread. Always deny. For an in-app address it starts a detached worker that takes the next secondary
// window number and builds the window through the factory (its errors dropped), and does not wait for it;
// other addresses go to the system as the rule of external_opening.h says for the request's origin. The
// requested size and position are never used.
shell::popup_answer answer_popup(shell::application& app, const url::url_record& address,
                                 const shell::request_origin& origin);

// The new-window hook the window factory attaches to every window, holding its own reference to the
// application.
shell::new_window_hook popup_policy(shell::application& app);

// Returns once no pop-up worker is left. The program calls it after its event loop has ended and before the
// shell goes away: the shell fails every call from then on, so the workers end soon, and none of them is
// left holding a shell that no longer exists.
void await_popup_workers();

// The next secondary window number for this run: 1, 2, 3, ... from one atomic counter shared by all workers.
// A number is used up when taken, whether or not its window is then built.
std::uint32_t take_secondary_window_number();

// "ventana-" followed by the number in decimal.
std::string secondary_window_label(std::uint32_t number);

}  // namespace vesk
