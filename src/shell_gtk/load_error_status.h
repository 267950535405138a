// Turns the engine's load errors into the web error statuses the program's load-completion watcher reads.
#pragma once

#include <gio/gio.h>

#include "shell_gtk/engine_header.h"

namespace vesk::shell_gtk {

// A failed top-level load as WebKitGTK reports it: the error's domain and code, the certificate problems
// announced before it (load-failed-with-tls-errors; 0 when none), and whether the shell's own response
// watchdog stopped the load.
struct load_error {
    GQuark domain = 0;
    int code = 0;
    GTlsCertificateFlags certificate_flags = static_cast<GTlsCertificateFlags>(0);
    bool watchdog_expired = false;
};

COREWEBVIEW2_WEB_ERROR_STATUS web_error_status(const load_error& error);

// The engine refused the address itself, before any request could be made of it (an address its own parser
// rejects, a port it never connects to).
bool engine_cannot_load(const load_error& error);

// The status for a certificate the TLS layer rejected, from the most specific of its problems.
COREWEBVIEW2_WEB_ERROR_STATUS certificate_error_status(GTlsCertificateFlags flags);

}  // namespace vesk::shell_gtk
