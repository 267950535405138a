#include "engine/load_completion_watcher.h"

#include <utility>

#include "engine/co_task_string.h"
#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "url/url.h"
#include "windows/last_navigation_address.h"

namespace vesk::engine {

bool is_redirecting_status(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            return false;
        default:
            return true;
    }
}

std::string offline_address(std::string_view local_page_origin, std::string_view failed_address) {
    std::string address(local_page_origin);
    address += "/index.html?offline=1&to=";
    address += url::form_urlencode(failed_address);
    return address;
}

HRESULT handle_navigation_completed(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args,
                                    std::string_view local_page_origin) {
    if (sender == nullptr || args == nullptr) return S_OK;

    BOOL success = FALSE;
    HRESULT hr = args->get_IsSuccess(&success);
    if (FAILED(hr)) return hr;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    hr = args->get_WebErrorStatus(&status);
    if (FAILED(hr)) return hr;
    if (success) return S_OK;

    // An engine that knows the HTTP status tells an answer of the server (a 404 of a deep link, a 500 during
    // an incident) from a network failure: the server's page stays, and a retry would only bring it back.
    args->AddRef();
    const auto completion = com_ptr<ICoreWebView2NavigationCompletedEventArgs>::adopt(args);
    if (const auto answered = completion.query<ICoreWebView2NavigationCompletedEventArgs2>()) {
        int http_status = 0;
        hr = answered->get_HttpStatusCode(&http_status);
        if (FAILED(hr)) return hr;
        if (http_status != 0) return S_OK;
    }

    LPWSTR raw_source = nullptr;
    hr = sender->get_Source(&raw_source);
    const co_task_wstring source_text(raw_source);
    if (FAILED(hr)) return hr;
    const std::string source = wide_to_utf8(view(source_text));

    // Only the latest judged navigation counts: a load that a newer navigation replaced (in any window) is
    // no longer what the user waits for. Local pages are "http", so a failing offline page cannot loop.
    const bool latest = equals_last_navigation(source);
    if (!is_redirecting_status(status) || !latest || !source.starts_with("https://")) return S_OK;

    hr = sender->Navigate(utf8_to_wide(offline_address(local_page_origin, source)).c_str());
    if (FAILED(hr)) return hr;
    return S_OK;
}

com_ptr<ICoreWebView2NavigationCompletedEventHandler> make_load_completion_watcher(
    std::string local_page_origin) {
    return make_com_callback<ICoreWebView2NavigationCompletedEventHandler>(
        [origin = std::move(local_page_origin)](ICoreWebView2* sender,
                                                ICoreWebView2NavigationCompletedEventArgs* args) {
            return handle_navigation_completed(sender, args, origin);
        });
}

}  // namespace vesk::engine
