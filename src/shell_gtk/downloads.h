// Downloads of every window: to a free name in the user's download folder, without any download interface of
// the engine, through the window's download hook.
#pragma once

#include <webkit2/webkit2.h>

namespace vesk::shell_gtk {

void handle_downloads(WebKitWebContext* context);

}  // namespace vesk::shell_gtk
