/*
 * Reads a PermissionRequested event's address first, then its kind, and writes a state only when
 * both checks pass, so the engine call order is get_Uri, get_PermissionKind, put_State. The first
 * failing call ends the handler with its HRESULT. make_permission_handler wraps that logic in the
 * callback object that gets registered.
 */
#include "engine/engine_permission_handler.h"

#include <optional>

#include "engine/co_task_string.h"
#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "url/url.h"
#include "windows/address_classification.h"

namespace vesk::engine {
namespace {

// An address that fails to parse, or parses without a host, counts as not from the service, so its
// requests keep the engine's own handling.
bool comes_from_service(std::wstring_view address) {
    const std::optional<url::url_record> parsed = url::parse(wide_to_utf8(address));
    return parsed && parsed->host && is_service_host(*parsed->host);
}

bool granted_to_service(COREWEBVIEW2_PERMISSION_KIND kind) {
    return kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA || kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
}

}  // namespace

HRESULT handle_permission_request(ICoreWebView2PermissionRequestedEventArgs* args) {
    if (args == nullptr) return S_OK;

    LPWSTR raw_address = nullptr;
    HRESULT hr = args->get_Uri(&raw_address);
    // The string is taken into ownership before hr is checked, so the memory the engine handed out
    // is released on every return path.
    const co_task_wstring address(raw_address);
    if (FAILED(hr)) return hr;
    const bool from_service = comes_from_service(view(address));

    // Read whatever the origin: a failing engine is reported the same way for every page.
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    hr = args->get_PermissionKind(&kind);
    if (FAILED(hr)) return hr;

    if (from_service && granted_to_service(kind)) {
        hr = args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

com_ptr<ICoreWebView2PermissionRequestedEventHandler> make_permission_handler() {
    return make_com_callback<ICoreWebView2PermissionRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return handle_permission_request(args);
        });
}

}  // namespace vesk::engine
