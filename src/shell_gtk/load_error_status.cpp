#include "shell_gtk/load_error_status.h"

#include <webkit2/webkit2.h>

#include <array>

namespace vesk::shell_gtk {
namespace {

struct code_status {
    int code;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
};

// GIO's socket, resolver and proxy errors: what the network layer reports before any response arrives.
constexpr std::array io_statuses{
    code_status{G_IO_ERROR_CONNECTION_REFUSED, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    code_status{G_IO_ERROR_HOST_UNREACHABLE, COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    code_status{G_IO_ERROR_NETWORK_UNREACHABLE, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    code_status{G_IO_ERROR_NOT_CONNECTED, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    code_status{G_IO_ERROR_TIMED_OUT, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    // The network layer's own connect time-out ends the attempt by cancelling it (about 10 s); the engine's
    // own cancellations arrive as WEBKIT_NETWORK_ERROR_CANCELLED instead.
    code_status{G_IO_ERROR_CANCELLED, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    code_status{G_IO_ERROR_CONNECTION_CLOSED, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    code_status{G_IO_ERROR_BROKEN_PIPE, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    code_status{G_IO_ERROR_PARTIAL_INPUT, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
    code_status{G_IO_ERROR_HOST_NOT_FOUND, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    code_status{G_IO_ERROR_PROXY_FAILED, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    code_status{G_IO_ERROR_PROXY_NOT_ALLOWED, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    code_status{G_IO_ERROR_PROXY_AUTH_FAILED,
                COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
    code_status{G_IO_ERROR_PROXY_NEED_AUTH,
                COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
};

// Errors of the HTTP layer (libsoup's session errors, by their codes).
constexpr std::array http_statuses{
    code_status{0, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},  // parsing
    code_status{1, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},  // encoding
    code_status{2, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},                     // too many redirects
    code_status{3, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},                     // too many restarts
    code_status{4, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},  // redirect without Location
    code_status{5, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},  // redirect to a bad URI
};

COREWEBVIEW2_WEB_ERROR_STATUS find(const auto& table, int code, COREWEBVIEW2_WEB_ERROR_STATUS otherwise) {
    for (const code_status& entry : table) {
        if (entry.code == code) return entry.status;
    }
    return otherwise;
}

}  // namespace

COREWEBVIEW2_WEB_ERROR_STATUS certificate_error_status(GTlsCertificateFlags flags) {
    if ((flags & G_TLS_CERTIFICATE_REVOKED) != 0) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED;
    if ((flags & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED)) != 0) {
        return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED;
    }
    if ((flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0) {
        return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT;
    }
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
}

COREWEBVIEW2_WEB_ERROR_STATUS web_error_status(const load_error& error) {
    if (error.watchdog_expired) return COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
    if (error.domain == G_RESOLVER_ERROR) return COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
    if (error.domain == G_IO_ERROR)
        return find(io_statuses, error.code, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    if (error.domain == G_TLS_ERROR) {
        switch (error.code) {
            case G_TLS_ERROR_BAD_CERTIFICATE:
                return certificate_error_status(error.certificate_flags);
            case G_TLS_ERROR_CERTIFICATE_REQUIRED:
                return COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS;
            case G_TLS_ERROR_EOF:
                return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
            default:
                // A handshake that cannot agree is not a network outage the offline page could fix.
                return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
        }
    }
    if (error.domain == WEBKIT_NETWORK_ERROR) {
        switch (error.code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
            case WEBKIT_NETWORK_ERROR_TRANSPORT:
                return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
            default:
                return COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR;
        }
    }
    // Interrupted by a policy decision (a cancelled redirect, a download taking over the load, a blocked
    // port): the engine stopped the load on purpose.
    if (error.domain == WEBKIT_POLICY_ERROR) return COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    if (error.domain == g_quark_from_static_string("soup-session-error-quark")) {
        return find(http_statuses, error.code,
                    COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
    return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
}

bool engine_cannot_load(const load_error& error) {
    return error.domain == WEBKIT_POLICY_ERROR &&
           (error.code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI ||
            error.code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT);
}

}  // namespace vesk::shell_gtk
