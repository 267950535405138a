// Keeps every window on the service, the program's own pages and the payment providers: any other top-level
// navigation is cancelled and its address handed to the operating system instead. Every judged address
// becomes the last navigation address, which the load-completion watcher compares a failed load against.
#pragma once

#include <string_view>

#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// UI thread. Records the serialised address as the last navigation address (whatever its category, before
// answering); allows an in-app address; hands any other to the system as the rule of external_opening.h
// says for the request's origin and, once that call has returned, cancels.
shell::navigation_answer judge_navigation(shell::external_opener& opener, const url::url_record& address,
                                          const shell::request_origin& origin);

// UI thread. The same for an address as the engine reports it. One that does not parse is recorded as given
// and cancelled, and handed to nobody: the engines load addresses the parser rejects (a host the parser
// cannot convert, for one), and an address that cannot be classified must never show its page in a window.
shell::navigation_answer judge_navigation(shell::external_opener& opener, std::string_view address,
                                          const shell::request_origin& origin);

// The navigation hook the window factory attaches to every window. Captures nothing of the window, so one
// policy could serve them all.
shell::navigation_hook navigation_policy(shell::application& app);

}  // namespace vesk
