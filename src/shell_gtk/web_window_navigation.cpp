// Top-level loads: which navigations the program judges here, the response watchdog, and what the engine
// reports of a load as it goes.
#include <libsoup/soup.h>

#include <algorithm>
#include <string_view>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/load_error_status.h"
#include "shell_gtk/popup_request.h"
#include "shell_gtk/web_process_protocol.h"
#include "shell_gtk/web_window.h"
#include "startup/local_page_origin.h"
#include "windows/last_navigation_address.h"

namespace vesk::shell_gtk {
namespace {

// Schemes whose loads are ordinary web content; a frame may well load them. Any other scheme (mailto:, tel:,
// file:, an application's own) never shows a page, so its navigation is judged as soon as it is decided.
bool is_web_scheme(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
           scheme == "blob" || scheme == local_page_scheme;
}

// The HTTP status of the answer the shown page came with; 0 when there is none.
int main_resource_status(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    return response != nullptr ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

}  // namespace

std::string web_window::source() const {
    if (failing_address_) return *failing_address_;
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
}

// Every address is asked about, one the parser rejects included: the program cannot classify it while the
// engine may well load it, so the program cancels it.
shell::navigation_answer web_window::judge(const std::string& address) {
    if (!settings_.on_navigation) return shell::navigation_answer::allow;
    return settings_.on_navigation(address);
}

// With the extension attached, the web process judges each top-level document request just before it is sent,
// and nothing a frame loads. What it cannot see is a navigation that sends no request at all: a scheme that
// never shows a page (mailto:, tel:, an application's own) is judged here, wherever it was clicked, so that
// it reaches the system. Without the extension every navigation is judged here, frames' too.
gboolean web_window::decide_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) return FALSE;
    const std::string address = uri;
    if (is_web_scheme(address) && shell_.web_processes_attached()) return FALSE;
    if (judge(address) == shell::navigation_answer::allow) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

bool web_window::judge_top_level(const std::string& address) {
    if (judge(address) == shell::navigation_answer::allow) return true;
    refused_ = address;
    return false;
}

void web_window::load_started() {
    // The page waited for is being replaced: its paint no longer matters.
    if (paint_wait_ != nullptr) engine_ready();
    load_failed_ = false;
    watchdog_expired_ = false;
    certificate_flags_ = static_cast<GTlsCertificateFlags>(0);
    arm_watchdog();
}

void web_window::arm_watchdog() {
    disarm_watchdog();
    watchdog_ = g_timeout_add(response_timeout_ms_, on_response_timeout, this);
}

void web_window::disarm_watchdog() {
    if (watchdog_ != 0) g_source_remove(watchdog_);
    watchdog_ = 0;
}

gboolean web_window::on_response_timeout(gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->watchdog_ = 0;
    self->watchdog_expired_ = true;
    webkit_web_view_stop_loading(self->view_);
    return G_SOURCE_REMOVE;
}

// ---- engine signals --------------------------------------------------------------------------------------

gboolean web_window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return self->decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        default:           // a response: the engine's default (show what it can, download the rest);
            return FALSE;  // a new-window action goes on to "create", which answers it
    }
}

GtkWidget* web_window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    post_popup_request(self->shell_, self->settings_.label, uri != nullptr ? uri : "");
    return nullptr;  // the engine opens no window of its own
}

void web_window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            const char* uri = webkit_web_view_get_uri(view);
            self->loading_address_ = uri != nullptr ? uri : "";
            self->top_level_load_started();
            self->load_started();
            break;
        }
        case WEBKIT_LOAD_REDIRECTED: {
            const char* uri = webkit_web_view_get_uri(view);
            self->loading_address_ = uri != nullptr ? uri : "";
            self->arm_watchdog();
            break;
        }
        case WEBKIT_LOAD_COMMITTED: {
            self->disarm_watchdog();
            const char* uri = webkit_web_view_get_uri(view);
            self->committed_ = uri != nullptr ? uri : "";
            self->top_level_load_committed();
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            self->disarm_watchdog();
            if (!self->load_failed_)
                self->engine_->navigation_completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                                                    main_resource_status(view));
            self->await_first_paint();
            break;
    }
}

gboolean web_window::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                    gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->disarm_watchdog();
    self->load_failed_ = true;
    const load_error failure{error != nullptr ? error->domain : 0, error != nullptr ? error->code : 0,
                             self->certificate_flags_, self->watchdog_expired_};
    const unsigned loads_before = self->shell_loads_;
    const std::string_view failed = failing_uri != nullptr ? failing_uri : "";
    // A request the extension refused: the page that was showing stays, as for a navigation cancelled
    // before it started, and the engine shows no error page for it.
    if (failed == web_process_protocol::refused_address) {
        self->failing_address_ = self->refused_;
        self->engine_->navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        self->failing_address_.reset();
        return TRUE;
    }
    if (failed == web_process_protocol::unjudged_address) {
        // The program gave no verdict in time (or its web process had no link to ask over): the load fails as
        // one the program could not make, with the offline page and its retry, which asks again. It is the
        // latest navigation the user waits for, though no verdict recorded it.
        record_last_navigation(self->loading_address_);
        self->failing_address_ = self->loading_address_;
        self->engine_->navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, 0);
        self->failing_address_.reset();
        return TRUE;
    }
    if (engine_cannot_load(failure) && self->shell_.web_processes_attached()) {
        // The engine refused the address itself, before any request, so the web process never asked about it
        // (an ASCII host with a Punycode label that does not decode, which the program reads as the
        // lower-cased host). It is judged now, once: a foreign address goes to the system, and whatever the
        // verdict the page that was showing stays, never replaced by the engine's error page.
        const std::string address(failed);
        const shell::navigation_answer answer = self->judge(address);
        self->failing_address_ = address;
        self->engine_->navigation_completed(false,
                                            answer == shell::navigation_answer::allow
                                                ? web_error_status(failure)
                                                : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                                            0);
        self->failing_address_.reset();
        return TRUE;
    }
    self->failing_address_ = std::string(failed);
    // WebKit shows every answer of a server as a loaded page (an HTTP error included), so a failed load had
    // no answer: its status is 0. The main resource here may still be the previous page's.
    self->engine_->navigation_completed(false, web_error_status(failure), 0);
    self->failing_address_.reset();
    // A handler that sent the window elsewhere (the offline page) replaces the engine's error page.
    return self->shell_loads_ != loads_before ? TRUE : FALSE;
}

gboolean web_window::on_load_failed_with_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*,
                                                    GTlsCertificateFlags errors, gpointer data) {
    static_cast<web_window*>(data)->certificate_flags_ = errors;
    return FALSE;  // the load then fails with the certificate error
}

void web_window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<web_window*>(data);
    self->disarm_watchdog();
    self->engine_ready();
}

}  // namespace vesk::shell_gtk
