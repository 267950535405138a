// What WebKitGTK lets a program give back while a window is out of sight, without touching its page: the
// page's scripts, timers and connections keep running, and nothing stored (cookies, site storage, the disk
// cache) is lost.
#pragma once

#include <webkit2/webkit2.h>

namespace vesk::shell_gtk {

// Drops the web processes' in-memory resource cache and back/forward pages (a page in use keeps what it
// uses), and returns the freed heap of this process to the system.
void release_engine_memory(WebKitWebView* view);

}  // namespace vesk::shell_gtk
