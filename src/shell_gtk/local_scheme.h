// The local page origin on Linux: the scheme "vesk" with the host "vesk.localhost", served from the program's
// embedded page set. Registered as a local scheme, so remote pages can neither embed its pages nor navigate
// to them, while the program's own loads and the pages' own links work.
#pragma once

#include <webkit2/webkit2.h>

namespace vesk::shell_gtk {

void register_local_scheme(WebKitWebContext* context);

}  // namespace vesk::shell_gtk
