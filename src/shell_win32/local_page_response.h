// The local page origin on WebView2: requests to http://vesk.localhost are answered from the embedded page
// set, every one of them, so none of them ever reaches the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/webview2.h"

namespace vesk::win32 {

// What the filter registers, before the first navigation of a web view.
inline constexpr const wchar_t* local_page_filter = L"http://vesk.localhost/*";

struct local_response {
    int status = 200;
    std::wstring reason;   // "OK"
    std::wstring headers;  // "Content-Type: text/html"
    std::string body;
};

// The answer to a request for `address`, or nothing when the address is not on the local page host. The
// address's path alone picks the page: query and fragment take no part. Any port is answered the same way.
std::optional<local_response> local_page_response(std::string_view address);

// The WebResourceRequested handler's work: answers the request when it is for the local page host and leaves
// every other request to the engine.
HRESULT answer_local_request(ICoreWebView2Environment* environment,
                             ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace vesk::win32
