// The program's part inside each web process: it tells the top-level page's document requests apart from
// everything a frame loads, asks the program about each one before it is sent, and tells the program which
// document every frame shows (the program decides a permission by the frames that could have asked for it).
// Built as a module the engine loads into its web processes; it holds no policy of its own.
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell_gtk/top_level_navigation.h"
#include "shell_gtk/web_process_protocol.h"
#include "startup/local_page_origin.h"

namespace vesk::shell_gtk {
namespace {

namespace protocol = web_process_protocol;

// Where the program listens, the secret it expects first, and how long a call may wait: from the
// initialisation data, for the life of the web process.
std::string link_address;
std::string link_secret;
gint call_wait_ms = static_cast<gint>(protocol::verdict_wait_ms);

// The connection to the program, once it has taken the secret; null while there is none. A connection that
// could not be made or was lost is made again at the next request, so a failure lasts no longer than its
// cause.
GDBusConnection* program = nullptr;

void forget_program() {
    if (program == nullptr) return;
    g_signal_handlers_disconnect_by_data(program, &program);
    g_object_unref(program);
    program = nullptr;
}

void on_program_closed(GDBusConnection*, gboolean, GError*, gpointer) {
    forget_program();
}

bool connect_to_program() {
    if (program != nullptr) return true;
    if (link_address.empty()) return false;
    GError* failure = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        link_address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &failure);
    GVariant* answer = nullptr;
    if (connection != nullptr) {
        answer =
            g_dbus_connection_call_sync(connection, nullptr, protocol::object_path, protocol::interface_name,
                                        "Attach", g_variant_new("(s)", link_secret.c_str()), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, call_wait_ms, nullptr, &failure);
    }
    if (answer == nullptr) {
        g_printerr(
            "web process: no connection to the program (%s): top-level loads fail until there is one\n",
            failure != nullptr ? failure->message : "no address");
        if (failure != nullptr) g_error_free(failure);
        if (connection != nullptr) g_object_unref(connection);
        return false;
    }
    g_variant_unref(answer);
    program = connection;
    g_signal_connect(program, "closed", G_CALLBACK(on_program_closed), &program);
    return true;
}

// The program's verdict on a top-level request; nothing when there is no connection or no answer in time.
std::optional<bool> verdict_of_program(WebKitWebPage* page, const char* address) {
    if (!connect_to_program()) return std::nullopt;
    const gint64 given_up_at = g_get_monotonic_time() + static_cast<gint64>(call_wait_ms) * 1000;
    GError* failure = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        program, nullptr, protocol::object_path, protocol::interface_name, "JudgeNavigation",
        g_variant_new("(tsx)", webkit_web_page_get_id(page), address, given_up_at), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, call_wait_ms, nullptr, &failure);
    if (answer == nullptr) {
        g_printerr("web process: no verdict from the program on a load: %s\n",
                   failure != nullptr ? failure->message : "no answer");
        if (failure != nullptr) g_error_free(failure);
        if (program != nullptr && g_dbus_connection_is_closed(program)) forget_program();
        return std::nullopt;
    }
    gboolean allowed = FALSE;
    g_variant_get(answer, "(b)", &allowed);
    g_variant_unref(answer);
    return allowed != FALSE;
}

bool is_local_page(std::string_view address) {
    return address.starts_with(linux_local_page_origin) &&
           (address.size() == linux_local_page_origin.size() ||
            address[linux_local_page_origin.size()] == '/');
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                         gpointer) {
    const char* address = webkit_uri_request_get_uri(request);
    const char* page_address = webkit_web_page_get_uri(page);
    if (address == nullptr) return FALSE;
    document_request facts{address, std::nullopt, page_address != nullptr ? page_address : "", std::nullopt};
    const char* previous = redirected != nullptr ? webkit_uri_response_get_uri(redirected) : nullptr;
    if (previous != nullptr) facts.redirected_from = previous;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination =
        headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    if (destination != nullptr) facts.fetch_destination = destination;
    if (!is_top_level_request(facts)) return FALSE;
    const std::optional<bool> allowed = verdict_of_program(page, address);
    if (allowed == true) return FALSE;
    // The program's own pages are served by the program itself and send nothing anywhere: without a verdict
    // they still load, so a web process that cannot reach the program can at least show the offline page.
    if (!allowed && is_local_page(address)) return FALSE;
    // Cancelling the request outright would have the engine show an empty document in place of the page;
    // sent on to an address no one serves, the load fails before it leaves and the program tells why.
    webkit_uri_request_set_uri(request, allowed ? protocol::refused_address : protocol::unjudged_address);
    return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

// Every document that gets a script context is reported, the top-level one included, whenever the engine
// makes the context: a frame cannot ask for anything before it has one.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const char* address = webkit_frame_get_uri(frame);
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(protocol::frame_document_message,
                                g_variant_new("(s)", address != nullptr ? address : "")),
        nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace vesk::shell_gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
    using namespace vesk::shell_gtk;
    if (data != nullptr &&
        g_variant_is_of_type(data, G_VARIANT_TYPE(web_process_protocol::initialization_type))) {
        const gchar* address = nullptr;
        const gchar* secret = nullptr;
        guint32 wait_ms = 0;
        g_variant_get(data, "(&s&su)", &address, &secret, &wait_ms);
        link_address = address;
        link_secret = secret;
        if (wait_ms > 0 && wait_ms <= G_MAXINT) call_wait_ms = static_cast<gint>(wait_ms);
    }
    connect_to_program();
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
