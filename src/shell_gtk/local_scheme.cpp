/*
 * Serves the local page scheme from the embedded page set. Each request's URI is parsed, and any
 * host except the local page host fails with a not-found error. Otherwise the path is looked up,
 * and the page's bytes, status and content type become the response.
 */
#include "shell_gtk/local_scheme.h"

#include <string>

#include "pages/local_pages.h"
#include "startup/local_page_origin.h"

namespace vesk::shell_gtk {
namespace {

void serve_local_page(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A null URI, one that fails to parse, or one without a host all fall through to the not-found
    // error below.
    GUri* parsed = uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
    const char* host = parsed != nullptr ? g_uri_get_host(parsed) : nullptr;
    if (host == nullptr || local_page_host != host) {
        if (parsed != nullptr) g_uri_unref(parsed);
        GError* failure = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such local page host");
        webkit_uri_scheme_request_finish_error(request, failure);
        g_error_free(failure);
        return;
    }
    // The path alone, percent-escapes still in: the query never takes part in the lookup.
    const pages::served_page page = pages::serve(g_uri_get_path(parsed));
    g_uri_unref(parsed);

    // The response holds the stream, and the stream holds the bytes, so all three local references
    // are released once the request is finished.
    GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // A null reason phrase lets the engine use the standard text for the page's status.
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
    const std::string content_type(page.content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_local_scheme(WebKitWebContext* context) {
    const std::string scheme(local_page_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_local_page, nullptr, nullptr);
    // The same scheme string is registered both as the handler and as local with the context's
    // security manager.
    webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context),
                                                         scheme.c_str());
}

}  // namespace vesk::shell_gtk
