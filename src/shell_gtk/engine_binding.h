// The WebView2-shaped engine interface over a window's WebKitGTK web view: the controller, the engine
// instance and its settings as COM-style objects, so the program's engine logic runs unchanged on Linux. The
// window owns the binding; objects the program still holds after the window has gone answer E_UNEXPECTED.
#pragma once

#include <string_view>

#include "shell_gtk/engine_header.h"

namespace vesk::shell_gtk {

class web_window;
class engine_controller;
class engine_view;

class engine_binding {
  public:
    explicit engine_binding(web_window& window);
    ~engine_binding();
    engine_binding(const engine_binding&) = delete;
    engine_binding& operator=(const engine_binding&) = delete;

    // Borrowed references, valid while the binding lives.
    ICoreWebView2Controller* controller() const;
    ICoreWebView2Environment* environment() const;

    // NavigationCompleted for the top-level page, to every registered handler in registration order.
    // http_status: the status of the server's answer the page came with, 0 when there was none.
    void navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);
    // PermissionRequested: the handlers' verdict, DEFAULT when none decided.
    COREWEBVIEW2_PERMISSION_STATE permission_requested(std::string_view origin_uri,
                                                       COREWEBVIEW2_PERMISSION_KIND kind);
    // The memory level the program last asked for.
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_level() const;

  private:
    engine_controller* controller_;
    engine_view* view_;
};

}  // namespace vesk::shell_gtk
