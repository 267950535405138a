// The program's part inside each web process: it tells the top-level page's document requests apart from
// everything a frame loads, asks the program about each one before it is sent, and tells the program which
// document every frame shows (the program decides a permission by the frames that could have asked for it).
// Built as a module the engine loads into its web processes; it holds no policy of its own.
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string_view>

#include "shell_gtk/top_level_navigation.h"
#include "shell_gtk/web_process_protocol.h"

namespace vesk::shell_gtk {
namespace {

namespace protocol = web_process_protocol;

// The connection to the program, for the life of the web process; null when it could not be made, and then
// every top-level request is refused.
GDBusConnection* program = nullptr;

GVariant* call(const char* method, GVariant* parameters, const GVariantType* reply) {
    if (program == nullptr) {
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* failure = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(program, nullptr, protocol::object_path, protocol::interface_name, method,
                                    parameters, reply, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure);
    if (failure != nullptr) {
        g_printerr("web process: the program did not answer %s: %s\n", method, failure->message);
        g_error_free(failure);
    }
    return answer;
}

bool allowed_by_program(WebKitWebPage* page, const char* address) {
    GVariant* answer = call("JudgeNavigation", g_variant_new("(ts)", webkit_web_page_get_id(page), address),
                            G_VARIANT_TYPE("(b)"));
    if (answer == nullptr) return false;
    gboolean allowed = FALSE;
    g_variant_get(answer, "(b)", &allowed);
    g_variant_unref(answer);
    return allowed != FALSE;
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
    if (allowed_by_program(page, address)) return FALSE;
    // Cancelling the request outright would have the engine show an empty document in place of the page;
    // sent on to an address no one serves, the load fails before it leaves and the page stays as it was.
    webkit_uri_request_set_uri(request, protocol::refused_address);
    return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const char* address = webkit_frame_get_uri(frame);
    GVariant* answer =
        call("FrameDocument",
             g_variant_new("(ttbs)", webkit_web_page_get_id(page), webkit_frame_get_id(frame),
                           webkit_frame_is_main_frame(frame), address != nullptr ? address : ""),
             nullptr);
    if (answer != nullptr) g_variant_unref(answer);
}

}  // namespace
}  // namespace vesk::shell_gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
    using namespace vesk::shell_gtk;
    const char* address = data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)
                              ? g_variant_get_string(data, nullptr)
                              : nullptr;
    GError* failure = nullptr;
    if (address != nullptr) {
        program = g_dbus_connection_new_for_address_sync(
            address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &failure);
    }
    if (program == nullptr) {
        g_printerr("web process: no connection to the program (%s): every top-level load is refused\n",
                   failure != nullptr ? failure->message : "no address");
        if (failure != nullptr) g_error_free(failure);
    } else if (GVariant* answer = call("Attach", nullptr, nullptr)) {
        g_variant_unref(answer);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
