// Sends a window whose top-level load failed for a network reason to the local offline page, handing it the
// failed address so that the page can retry it.
#pragma once

#include <string>
#include <string_view>

#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk::engine {

// Every status but the certificate errors (1 to 5), a cancelled navigation (14) and the two credential
// requests (17, 18); values a later engine adds count as network failures.
bool is_redirecting_status(COREWEBVIEW2_WEB_ERROR_STATUS status);

// local_page_origin + "/index.html?offline=1&to=" + the failed address, form-urlencoded from its UTF-8.
std::string offline_address(std::string_view local_page_origin, std::string_view failed_address);

// One NavigationCompleted event: S_OK, or the HRESULT of the engine call that failed. Redirects only a failed
// load with a redirecting status, of an "https://" address equal to the last navigation address.
HRESULT handle_navigation_completed(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args,
                                    std::string_view local_page_origin);

// The handler object registered with add_NavigationCompleted; empty when memory runs out.
com_ptr<ICoreWebView2NavigationCompletedEventHandler> make_load_completion_watcher(
    std::string local_page_origin);

}  // namespace vesk::engine
