// A stand-in web engine for the unit tests: COM objects of the engine interface that record every call in
// order, fail any call on request, raise events to the registered handlers and offer or withhold the newer
// settings interfaces. The objects belong to the fake; their reference counts show what a caller kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk::testing {

// Shared by all objects of one fake engine.
struct call_log {
    std::vector<std::string> calls;
    std::map<std::string, HRESULT, std::less<>> failures;  // call name -> HRESULT it returns

    // Records the call and answers with the injected failure, or S_OK.
    HRESULT record(std::string_view call);
};

// How an object answers QueryInterface for an optional interface.
enum class query_answer { offered, refused, null_object };

// QueryInterface on a fake: null out-pointer -> E_POINTER; offered -> the object, AddRef'd.
HRESULT answer_query(IUnknown* self, bool offered, void** object);
HRESULT answer_null(void** object);

class fake_settings final : public ICoreWebView2Settings4 {
  public:
    explicit fake_settings(call_log& log) : log_(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override;

    ULONG references = 1;
    query_answer settings2 = query_answer::offered;
    query_answer settings4 = query_answer::offered;
    std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0";
    std::optional<BOOL> status_bar_enabled;
    std::optional<BOOL> dev_tools_enabled;
    std::optional<BOOL> password_autosave_enabled;
    std::optional<BOOL> general_autofill_enabled;

  private:
    call_log& log_;
};

class fake_webview final : public ICoreWebView2_19 {
  public:
    fake_webview(call_log& log, fake_settings& settings) : log_(log), settings_(settings) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override;

    ULONG references = 1;
    bool settings_is_null = false;  // get_Settings succeeds without an object
    query_answer memory_target =
        query_answer::offered;  // ICoreWebView2_5 to _19, as a newer runtime has them
    std::optional<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL> memory_level;
    std::wstring source;
    std::vector<std::wstring> navigations;
    std::vector<com_ptr<ICoreWebView2NavigationCompletedEventHandler>> navigation_completed_handlers;
    std::vector<com_ptr<ICoreWebView2PermissionRequestedEventHandler>> permission_handlers;

  private:
    call_log& log_;
    fake_settings& settings_;
};

class fake_controller final : public ICoreWebView2Controller {
  public:
    fake_controller(call_log& log, fake_webview& webview) : log_(log), webview_(webview) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;

    ULONG references = 1;
    bool webview_is_null = false;  // get_CoreWebView2 succeeds without an object

  private:
    call_log& log_;
    fake_webview& webview_;
};

class fake_environment final : public ICoreWebView2Environment {
  public:
    explicit fake_environment(call_log& log) : log_(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;

    ULONG references = 1;

  private:
    call_log& log_;
};

// The arguments of one NavigationCompleted event. The HTTP status is offered
// (ICoreWebView2NavigationCompletedEventArgs2) only when one is given, as by an engine that has the
// interface.
class fake_navigation_completed_args final : public ICoreWebView2NavigationCompletedEventArgs2 {
  public:
    fake_navigation_completed_args(call_log& log, bool succeeded, int error_status,
                                   std::optional<int> answer_status = std::nullopt)
        : success(succeeded), status(error_status), http_status(answer_status), log_(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override;

    ULONG references = 1;
    bool success;
    int status;  // any value, also beyond the named ones
    std::optional<int> http_status;

  private:
    call_log& log_;
};

// The arguments of one PermissionRequested event.
class fake_permission_args final : public ICoreWebView2PermissionRequestedEventArgs {
  public:
    fake_permission_args(call_log& log, std::wstring requesting_uri, COREWEBVIEW2_PERMISSION_KIND asked)
        : uri(std::move(requesting_uri)), kind(asked), log_(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override;

    ULONG references = 1;
    std::wstring uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    std::optional<COREWEBVIEW2_PERMISSION_STATE> state;  // set only by put_State

  private:
    call_log& log_;
};

// One window's engine: controller, environment, engine instance and its settings, sharing one call log.
struct fake_engine {
    call_log log;
    fake_settings settings{log};
    fake_webview webview{log, settings};
    fake_controller controller{log, webview};
    fake_environment environment{log};

    // Raises NavigationCompleted to every registered handler; the last handler's HRESULT.
    HRESULT raise_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    // Raises PermissionRequested to every registered handler; the last handler's HRESULT.
    HRESULT raise_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args);

    // Every object is back to the one reference the fake holds.
    bool only_own_references() const;
};

}  // namespace vesk::testing
