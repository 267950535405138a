// Permission requests, judged against every document the page shows, and the record of those documents.
#include <algorithm>
#include <string_view>
#include <utility>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_process_protocol.h"
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {
namespace {

COREWEBVIEW2_PERMISSION_KIND permission_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // A request for camera and microphone together is a microphone request too: granting it as a camera
        // request would hand out the microphone with it.
        if (webkit_user_media_permission_is_for_audio_device(media))
            return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
        if (webkit_user_media_permission_is_for_video_device(media))
            return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
        return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
    return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
}

}  // namespace

// The record starts again only when a new top-level document commits, and then holds everything reported
// since its load started: a frame's report may arrive before the engine tells the window of the commit (a
// web process of its own, a context the engine makes late), and one reported by the document being replaced
// costs nothing but a permission asked about one address more. Nothing a page does empties it.
void web_window::frame_reported(const std::string& address) {
    const auto add = [&](std::vector<std::string>& documents) {
        if (std::find(documents.begin(), documents.end(), address) == documents.end())
            documents.push_back(address);
    };
    add(documents_);
    if (arriving_documents_) add(*arriving_documents_);
}

void web_window::top_level_load_started() {
    arriving_documents_.emplace();
}

void web_window::top_level_load_committed() {
    if (!arriving_documents_) return;  // the engine always says a load started first; if not, keep all
    documents_ = std::move(*arriving_documents_);
    arriving_documents_.reset();
}

gboolean web_window::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (std::string_view(webkit_user_message_get_name(message)) !=
        web_process_protocol::frame_document_message)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return TRUE;
    const gchar* address = nullptr;
    g_variant_get(parameters, "(&s)", &address);
    static_cast<web_window*>(data)->frame_reported(address);
    return TRUE;
}

gboolean web_window::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    return static_cast<web_window*>(data)->decide_permission(request);
}

// The engine does not say which frame asks. The program's answer is asked for every document the page shows
// (the top-level one and each frame's), and the request is granted only when every one of them would be
// granted it: a third-party frame inside a service page gets what it would get on its own. An about: frame
// runs with the origin of the document that made it, which is in the set already. Without the extension the
// frames are unknown, and nothing is granted.
gboolean web_window::decide_permission(WebKitPermissionRequest* request) {
    if (!shell_.web_processes_attached()) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    std::vector<std::string> askers;
    auto add = [&](const std::string& address) {
        if (address.starts_with("about:")) return;
        if (std::find(askers.begin(), askers.end(), address) == askers.end()) askers.push_back(address);
    };
    add(committed_);
    for (const std::string& address : documents_)
        add(address);
    const COREWEBVIEW2_PERMISSION_KIND kind = permission_kind(request);
    bool all_allowed = !askers.empty();
    for (const std::string& asker : askers) {
        switch (engine_->permission_requested(asker, kind)) {
            case COREWEBVIEW2_PERMISSION_STATE_ALLOW:
                break;
            case COREWEBVIEW2_PERMISSION_STATE_DENY:
                webkit_permission_request_deny(request);
                return TRUE;
            default:
                all_allowed = false;
        }
    }
    if (!all_allowed) return FALSE;  // the engine's own handling
    webkit_permission_request_allow(request);
    return TRUE;
}

}  // namespace vesk::shell_gtk
