// Grants the service's pages the camera and clipboard-read permissions without the engine's prompt; every
// other request, and every request from elsewhere, keeps the engine's own handling.
#pragma once

#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk::engine {

// One PermissionRequested event: S_OK, or the HRESULT of the engine call that failed (the request then keeps
// the engine's default handling). Never denies.
HRESULT handle_permission_request(ICoreWebView2PermissionRequestedEventArgs* args);

// The handler object registered with add_PermissionRequested; empty when memory runs out.
com_ptr<ICoreWebView2PermissionRequestedEventHandler> make_permission_handler();

}  // namespace vesk::engine
