/*
 * Imitates the web engine's COM objects so tests can drive and inspect engine calls without a real
 * engine. Every object writes each call's name into one shared call_log before doing anything
 * else. A failure injected for that name is returned instead of the normal result, and setters
 * then leave their stored value untouched. QueryInterface answers come from per-object switches,
 * so a test can offer, refuse or null out the newer interfaces. AddRef and Release only move a
 * counter that starts at the fake's own single reference; only_own_references checks that callers
 * released what they took.
 */
#include "fakes/fake_engine.h"

#include "engine/co_task_string.h"

namespace vesk::testing {

// The call is logged even when a failure is injected, so the log shows attempted calls as well as
// successful ones. The transparent std::less<> comparator lets the string_view key be looked up
// without building a std::string.
HRESULT call_log::record(std::string_view call) {
    calls.emplace_back(call);
    const auto failure = failures.find(call);
    return failure == failures.end() ? S_OK : failure->second;
}

// A refused query still writes null into the out-pointer, because COM requires that on
// E_NOINTERFACE. An offered query AddRefs self, which raises the fake's reference counter.
HRESULT answer_query(IUnknown* self, bool offered, void** object) {
    if (object == nullptr) return E_POINTER;
    if (!offered) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

// Answers S_OK with a null object, a case that catches callers who trust S_OK without checking the
// pointer.
HRESULT answer_null(void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return S_OK;
}

namespace {

bool is(REFIID riid, const IID& candidate) {
    return vesk_iid_equal(riid, candidate);
}

// An optional interface: refused, offered, or "succeeded" without an object.
HRESULT answer_optional(IUnknown* self, query_answer answer, void** object) {
    // null_object is tested first; the remaining two answers map onto answer_query's offered flag.
    if (answer == query_answer::null_object) return answer_null(object);
    return answer_query(self, answer == query_answer::offered, object);
}

template <typename Handler>
HRESULT keep_handler(call_log& log, std::string_view call, Handler* handler, EventRegistrationToken* token,
                     std::vector<com_ptr<Handler>>* kept) {
    // The call is recorded before the arguments are checked, so an injected failure wins over
    // E_INVALIDARG and a rejected call still shows in the log.
    const HRESULT hr = log.record(call);
    if (FAILED(hr)) return hr;
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    // With no vector, the handler is not kept and the token is left unwritten, yet the call still
    // succeeds. The token is the handler's 1-based position in the vector, so the first kept
    // handler gets 1 and the second gets 2.
    if (kept != nullptr) {
        handler->AddRef();
        kept->push_back(com_ptr<Handler>::adopt(handler));
        token->value = static_cast<INT64>(kept->size());
    }
    return S_OK;
}

HRESULT hand_out(call_log& log, std::string_view call, std::wstring_view text, LPWSTR* out) {
    // A null out-pointer returns before logging, so that call never appears in the log.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const HRESULT hr = log.record(call);
    if (FAILED(hr)) return hr;
    *out = co_task_copy(text);
    // A null copy is reported as E_OUTOFMEMORY.
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

template <typename Value>
HRESULT store(call_log& log, std::string_view call, Value value, std::optional<Value>& into) {
    // The optional changes only on success. After an injected failure it keeps its earlier value,
    // or stays empty if it was never set.
    const HRESULT hr = log.record(call);
    if (SUCCEEDED(hr)) into = value;
    return hr;
}

}  // namespace

// ---- settings
// ------------------------------------------------------------------------------------------------

HRESULT fake_settings::QueryInterface(REFIID riid, void** object) {
    // The base settings interface is always offered. Settings2 follows its own switch, while
    // Settings3 and Settings4 share one switch, the settings4 field.
    if (is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2Settings))
        return answer_query(this, true, object);
    if (is(riid, IID_ICoreWebView2Settings2)) return answer_optional(this, settings2, object);
    if (is(riid, IID_ICoreWebView2Settings3) || is(riid, IID_ICoreWebView2Settings4))
        return answer_optional(this, settings4, object);
    return answer_query(this, false, object);
}

HRESULT fake_settings::put_IsStatusBarEnabled(BOOL value) {
    return store(log_, "put_IsStatusBarEnabled", value, status_bar_enabled);
}
HRESULT fake_settings::put_AreDevToolsEnabled(BOOL value) {
    return store(log_, "put_AreDevToolsEnabled", value, dev_tools_enabled);
}
HRESULT fake_settings::get_UserAgent(LPWSTR* value) {
    return hand_out(log_, "get_UserAgent", user_agent, value);
}
HRESULT fake_settings::put_UserAgent(LPCWSTR value) {
    // put_UserAgent logs first, as keep_handler does. A null value then gets E_INVALIDARG and
    // leaves user_agent as it was.
    const HRESULT hr = log_.record("put_UserAgent");
    if (FAILED(hr)) return hr;
    if (value == nullptr) return E_INVALIDARG;
    user_agent = value;
    return S_OK;
}
HRESULT fake_settings::put_IsPasswordAutosaveEnabled(BOOL value) {
    return store(log_, "put_IsPasswordAutosaveEnabled", value, password_autosave_enabled);
}
HRESULT fake_settings::put_IsGeneralAutofillEnabled(BOOL value) {
    return store(log_, "put_IsGeneralAutofillEnabled", value, general_autofill_enabled);
}

// ---- engine instance
// -----------------------------------------------------------------------------------------

HRESULT fake_webview::QueryInterface(REFIID riid, void** object) {
    // Versions up to _4 are always offered. Versions _5 through _19 all follow the single
    // memory_target switch.
    const bool offered = is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2) ||
                         is(riid, IID_ICoreWebView2_2) || is(riid, IID_ICoreWebView2_3) ||
                         is(riid, IID_ICoreWebView2_4);
    if (offered) return answer_query(this, true, object);
    const IID* newer[] = {&IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,
                          &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10,
                          &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
                          &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
                          &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19};
    for (const IID* id : newer) {
        if (is(riid, *id)) return answer_optional(this, memory_target, object);
    }
    return answer_query(this, false, object);
}

// get_Settings and get_CoreWebView2 share one pattern: E_POINTER goes unlogged, the out-pointer is
// cleared, the call is logged, and a failure or the null switch returns with the out-pointer still
// null.
HRESULT fake_webview::get_Settings(ICoreWebView2Settings** settings) {
    if (settings == nullptr) return E_POINTER;
    *settings = nullptr;
    const HRESULT hr = log_.record("get_Settings");
    // When settings_is_null is set, hr is S_OK here, so the call succeeds with no object.
    if (FAILED(hr) || settings_is_null) return hr;
    // This AddRef raises settings.references, so a caller that never releases the settings makes
    // only_own_references false.
    settings_.AddRef();
    *settings = &settings_;
    return S_OK;
}

HRESULT fake_webview::get_Source(LPWSTR* uri) {
    return hand_out(log_, "get_Source", source, uri);
}

HRESULT fake_webview::Navigate(LPCWSTR uri) {
    const HRESULT hr = log_.record("Navigate");
    if (FAILED(hr)) return hr;
    // Navigate records a URI in navigations only after the log and null checks pass.
    if (uri == nullptr) return E_INVALIDARG;
    navigations.emplace_back(uri);
    return S_OK;
}

HRESULT fake_webview::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                             EventRegistrationToken* token) {
    // Handlers of this kind are checked but not kept, because the fake never raises their events.
    return keep_handler<ICoreWebView2NavigationStartingEventHandler>(log_, "add_NavigationStarting", handler,
                                                                     token, nullptr);
}
HRESULT fake_webview::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                              EventRegistrationToken* token) {
    // NavigationCompleted handlers are kept so that raise_navigation_completed can invoke them.
    return keep_handler(log_, "add_NavigationCompleted", handler, token, &navigation_completed_handlers);
}
HRESULT fake_webview::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
    // PermissionRequested handlers are kept for raise_permission_requested.
    return keep_handler(log_, "add_PermissionRequested", handler, token, &permission_handlers);
}
// Neither argument is checked here; the call is only logged.
HRESULT fake_webview::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*) {
    return log_.record("add_ProcessFailed");
}
// The completion handler is never invoked.
HRESULT fake_webview::ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) {
    return log_.record("ExecuteScript");
}
HRESULT fake_webview::Reload() {
    return log_.record("Reload");
}
HRESULT fake_webview::PostWebMessageAsJson(LPCWSTR) {
    return log_.record("PostWebMessageAsJson");
}
HRESULT fake_webview::PostWebMessageAsString(LPCWSTR) {
    return log_.record("PostWebMessageAsString");
}
HRESULT fake_webview::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                             EventRegistrationToken* token) {
    return keep_handler<ICoreWebView2WebMessageReceivedEventHandler>(log_, "add_WebMessageReceived", handler,
                                                                     token, nullptr);
}
HRESULT fake_webview::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                             EventRegistrationToken* token) {
    return keep_handler<ICoreWebView2NewWindowRequestedEventHandler>(log_, "add_NewWindowRequested", handler,
                                                                     token, nullptr);
}
HRESULT fake_webview::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                               EventRegistrationToken* token) {
    return keep_handler<ICoreWebView2WebResourceRequestedEventHandler>(log_, "add_WebResourceRequested",
                                                                       handler, token, nullptr);
}
HRESULT fake_webview::AddWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
    return log_.record("AddWebResourceRequestedFilter");
}
HRESULT fake_webview::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                           EventRegistrationToken* token) {
    return keep_handler<ICoreWebView2DownloadStartingEventHandler>(log_, "add_DownloadStarting", handler,
                                                                   token, nullptr);
}

// The level is stored only when no failure is injected for this call.
HRESULT fake_webview::put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    return store(log_, "put_MemoryUsageTargetLevel", level, memory_level);
}

// ---- controller and environment
// ------------------------------------------------------------------------------

HRESULT fake_controller::QueryInterface(REFIID riid, void** object) {
    // Only IUnknown and the controller interface are offered, with no switches.
    return answer_query(this, is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2Controller), object);
}
HRESULT fake_controller::put_IsVisible(BOOL) {
    return log_.record("put_IsVisible");
}
HRESULT fake_controller::put_Bounds(RECT) {
    return log_.record("put_Bounds");
}
HRESULT fake_controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
    return log_.record("MoveFocus");
}
HRESULT fake_controller::NotifyParentWindowPositionChanged() {
    return log_.record("NotifyParentWindowPositionChanged");
}
HRESULT fake_controller::Close() {
    return log_.record("Close");
}
HRESULT fake_controller::get_CoreWebView2(ICoreWebView2** webview) {
    if (webview == nullptr) return E_POINTER;
    *webview = nullptr;
    const HRESULT hr = log_.record("get_CoreWebView2");
    // When webview_is_null is set, hr is S_OK, so the call succeeds with no object.
    if (FAILED(hr) || webview_is_null) return hr;
    webview_.AddRef();
    *webview = &webview_;
    return S_OK;
}

HRESULT fake_environment::QueryInterface(REFIID riid, void** object) {
    return answer_query(this, is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2Environment), object);
}
HRESULT fake_environment::CreateCoreWebView2Controller(
    HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) {
    return log_.record("CreateCoreWebView2Controller");
}
HRESULT fake_environment::CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                    ICoreWebView2WebResourceResponse** response) {
    // The out-pointer is cleared when given. An injected failure is returned as it is; otherwise
    // the call always ends in E_NOTIMPL.
    if (response != nullptr) *response = nullptr;
    const HRESULT hr = log_.record("CreateWebResourceResponse");
    return FAILED(hr) ? hr : E_NOTIMPL;
}

// ---- event arguments
// -----------------------------------------------------------------------------------------

HRESULT fake_navigation_completed_args::QueryInterface(REFIID riid, void** object) {
    // The Args2 interface is offered only when http_status holds a value, as the class comment
    // describes.
    return answer_query(this,
                        is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2NavigationCompletedEventArgs) ||
                            (http_status && is(riid, IID_ICoreWebView2NavigationCompletedEventArgs2)),
                        object);
}
HRESULT fake_navigation_completed_args::get_HttpStatusCode(int* value) {
    if (value == nullptr) return E_POINTER;
    const HRESULT hr = log_.record("get_HttpStatusCode");
    // On an injected failure *value is not written. With no status given, the result is 0.
    if (SUCCEEDED(hr)) *value = http_status.value_or(0);
    return hr;
}
HRESULT fake_navigation_completed_args::get_IsSuccess(BOOL* value) {
    if (value == nullptr) return E_POINTER;
    const HRESULT hr = log_.record("get_IsSuccess");
    if (SUCCEEDED(hr)) *value = success ? TRUE : FALSE;
    return hr;
}
HRESULT fake_navigation_completed_args::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    if (value == nullptr) return E_POINTER;
    const HRESULT hr = log_.record("get_WebErrorStatus");
    // The cast passes any int through unchanged, including values outside the enumeration.
    if (SUCCEEDED(hr)) *value = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status);
    return hr;
}

HRESULT fake_permission_args::QueryInterface(REFIID riid, void** object) {
    return answer_query(
        this, is(riid, IID_IUnknown) || is(riid, IID_ICoreWebView2PermissionRequestedEventArgs), object);
}
HRESULT fake_permission_args::get_Uri(LPWSTR* value) {
    return hand_out(log_, "get_Uri", uri, value);
}
HRESULT fake_permission_args::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
    if (value == nullptr) return E_POINTER;
    const HRESULT hr = log_.record("get_PermissionKind");
    if (SUCCEEDED(hr)) *value = kind;
    return hr;
}
HRESULT fake_permission_args::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
    return store(log_, "put_State", value, state);
}

// ---- the whole engine
// ----------------------------------------------------------------------------------------

HRESULT fake_engine::raise_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    // hr starts at S_OK, so with no handlers the result is S_OK. Every handler is invoked, and
    // each result overwrites the one before: a first handler returning E_FAIL and a second
    // returning S_OK give S_OK.
    HRESULT hr = S_OK;
    for (const auto& handler : webview.navigation_completed_handlers)
        hr = handler->Invoke(&webview, args);
    return hr;
}

HRESULT fake_engine::raise_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args) {
    HRESULT hr = S_OK;
    for (const auto& handler : webview.permission_handlers)
        hr = handler->Invoke(&webview, args);
    return hr;
}

// Each counter starts at 1, the fake's own reference. Every reference handed out by answer_query
// or the get_ methods raises it.
bool fake_engine::only_own_references() const {
    return settings.references == 1 && webview.references == 1 && controller.references == 1 &&
           environment.references == 1;
}

}  // namespace vesk::testing
