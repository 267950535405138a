/*
 * Checks web_error_status, which turns an engine load failure into a web error status. The failure
 * is given as an error domain, a code, optional certificate flags and a final flag. Each row names
 * a case, and the loop prints that name on a mismatch. The rows show that the domain is read
 * together with the code. A cancelled code from the engine's network domain maps to an operation
 * cancelled, but the same code becomes a timeout when the final flag is set. A cancelled code in
 * the I/O domain is a timeout too, and any code in an unrecognised domain falls to the unknown
 * status.
 */
#include "shell_gtk/load_error_status.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace vesk::shell_gtk {
namespace {

// load_error is brace-initialised as domain, then code, then optional certificate flags and the
// trailing flag that only the shell watchdog row sets; rows leave out the fields that do not
// matter to them.
struct status_case {
    const char* what;
    load_error error;
    COREWEBVIEW2_WEB_ERROR_STATUS expected;
};

// Certificate flags combined with | give an int in C++, so they are cast back to the GLib enum
// type that load_error holds.
GTlsCertificateFlags flags(int value) {
    return static_cast<GTlsCertificateFlags>(value);
}

TEST(load_error_status, maps_engine_errors_to_web_error_statuses) {
    // The soup session error domain is taken from its quark name rather than from a header
    // constant, and its codes appear below as bare numbers.
    const GQuark soup = g_quark_from_static_string("soup-session-error-quark");
    // The rows with several certificate flags fix a precedence. Revoked wins over expired, and
    // expired wins over an unknown authority. An unknown authority alone means an invalid
    // certificate, and a bad identity means the common name is wrong.
    const status_case cases[] = {
        {"unknown host",
         {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND},
         COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
        {"resolver offline",
         {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE},
         COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
        {"refused",
         {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED},
         COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
        {"network unreachable",
         {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE},
         COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
        {"host unreachable",
         {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE},
         COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
        {"timed out", {G_IO_ERROR, G_IO_ERROR_TIMED_OUT}, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
        {"connect time-out", {G_IO_ERROR, G_IO_ERROR_CANCELLED}, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
        {"reset", {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED}, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
        {"cut short",
         {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT},
         COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
        {"proxy credentials",
         {G_IO_ERROR, G_IO_ERROR_PROXY_NEED_AUTH},
         COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
        {"other i/o", {G_IO_ERROR, G_IO_ERROR_FAILED}, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
        {"untrusted certificate",
         {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, flags(G_TLS_CERTIFICATE_UNKNOWN_CA)},
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
        {"wrong name",
         {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, flags(G_TLS_CERTIFICATE_BAD_IDENTITY)},
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
        {"expired",
         {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
          flags(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA)},
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
        {"revoked",
         {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
          flags(G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_EXPIRED)},
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
        {"client certificate",
         {G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED},
         COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS},
        {"engine cancelled",
         {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},
         COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
        {"policy interrupted",
         {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE},
         COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
        {"shell watchdog",
         {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, flags(0), true},
         COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
        {"bad response", {soup, 0}, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"redirect loop", {soup, 2}, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
        {"unknown domain",
         {g_quark_from_static_string("vesk-test-error"), 7},
         COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    };
    for (const status_case& c : cases) {
        // The row's name is streamed into the failure message so a mismatch says which error
        // failed.
        EXPECT_EQ(web_error_status(c.error), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace vesk::shell_gtk
