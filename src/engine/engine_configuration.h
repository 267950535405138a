// The one-shot set-up of a window's engine instance: status bar and developer tools off, the product token in
// the user agent, password saving and autofill on, the load-completion watcher and the permission handler
// registered and, for the main window, the navigation from the local loading page to the start address.
#pragma once

#include <string_view>

#include "engine/webview2.h"
#include "startup/app_record.h"

namespace vesk::engine {

// Appended to the engine's user agent with no separator of its own: 21 characters, the first a blank.
inline constexpr std::wstring_view product_token = L" KolvarineDesktop/1.0";
static_assert(product_token.size() == 21);

// Whether the user agent already carries the token: a case-sensitive search for all 21 characters.
bool has_product_token(std::wstring_view user_agent);

// Runs the steps in order and stops silently at the first failing engine call; an engine without
// ICoreWebView2Settings2 or ICoreWebView2Settings4 skips that step only. The shell lends controller and
// environment for the call; every reference the step obtains itself is released before it returns.
// local_page_origin is the origin the shell serves its own pages under (the watcher's offline address).
void configure_engine(ICoreWebView2Controller* controller, ICoreWebView2Environment* environment,
                      const app_record& record, bool start_navigation, std::string_view local_page_origin);

}  // namespace vesk::engine
