#include "engine/engine_configuration.h"

#include <string>

#include "engine/co_task_string.h"
#include "engine/com_ptr.h"
#include "engine/engine_permission_handler.h"
#include "engine/load_completion_watcher.h"
#include "engine/wide_string.h"

namespace vesk::engine {
namespace {

// The user agent reaches every later request of the instance, so it is set before any navigation here.
HRESULT append_product_token(ICoreWebView2Settings2& settings) {
    LPWSTR raw_agent = nullptr;
    HRESULT hr = settings.get_UserAgent(&raw_agent);
    const co_task_wstring agent(raw_agent);
    if (FAILED(hr)) return hr;
    if (has_product_token(view(agent))) return S_OK;
    std::wstring extended(view(agent));
    extended += product_token;
    return settings.put_UserAgent(extended.c_str());
}

HRESULT enable_autofill(ICoreWebView2Settings4& settings) {
    const HRESULT hr = settings.put_IsPasswordAutosaveEnabled(TRUE);
    if (FAILED(hr)) return hr;
    return settings.put_IsGeneralAutofillEnabled(TRUE);
}

// Each step returns its HRESULT; the first failure ends the set-up. A missing object counts as a failure.
HRESULT configure(ICoreWebView2Controller* controller, const app_record& record, bool start_navigation,
                  std::string_view local_page_origin) {
    if (controller == nullptr) return E_POINTER;
    com_ptr<ICoreWebView2> webview;
    HRESULT hr = controller->get_CoreWebView2(webview.put());
    if (FAILED(hr)) return hr;
    if (!webview) return E_POINTER;

    com_ptr<ICoreWebView2Settings> settings;
    hr = webview->get_Settings(settings.put());
    if (FAILED(hr)) return hr;
    if (!settings) return E_POINTER;

    hr = settings->put_IsStatusBarEnabled(FALSE);
    if (FAILED(hr)) return hr;
    hr = settings->put_AreDevToolsEnabled(FALSE);
    if (FAILED(hr)) return hr;

    // Older engines lack these interfaces; they keep their defaults and the set-up goes on.
    if (const auto settings2 = settings.query<ICoreWebView2Settings2>()) {
        hr = append_product_token(*settings2.get());
        if (FAILED(hr)) return hr;
    }
    if (const auto settings4 = settings.query<ICoreWebView2Settings4>()) {
        hr = enable_autofill(*settings4.get());
        if (FAILED(hr)) return hr;
    }

    // Registered before the start navigation, so that a failed first load reaches the watcher. The tokens
    // are not kept: the handlers live as long as the engine instance.
    EventRegistrationToken token{};
    const auto watcher = make_load_completion_watcher(std::string(local_page_origin));
    if (!watcher) return E_OUTOFMEMORY;
    hr = webview->add_NavigationCompleted(watcher.get(), &token);
    if (FAILED(hr)) return hr;

    const auto permission_handler = make_permission_handler();
    if (!permission_handler) return E_OUTOFMEMORY;
    hr = webview->add_PermissionRequested(permission_handler.get(), &token);
    if (FAILED(hr)) return hr;

    if (!start_navigation) return S_OK;
    return webview->Navigate(utf8_to_wide(record.start_address).c_str());
}

}  // namespace

bool has_product_token(std::wstring_view user_agent) {
    return user_agent.find(product_token) != std::wstring_view::npos;
}

void configure_engine(ICoreWebView2Controller* controller, ICoreWebView2Environment* /*environment*/,
                      const app_record& record, bool start_navigation, std::string_view local_page_origin) {
    // A failed set-up is silent: the window keeps what the steps before the failure set. Nothing may unwind
    // into the shell, which runs this inside the engine's own callback.
    try {
        (void)configure(controller, record, start_navigation, local_page_origin);
    } catch (...) {
    }
}

}  // namespace vesk::engine
