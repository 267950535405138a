// The scripted engine: engine objects of the WebView2 interfaces that a test plays by hand (creating the
// controller when it chooses, raising events to the handlers registered) and that the stand-in runtime drives
// from its own message queue. Every object counts its references and is never deleted through Release, so a
// reference the program keeps is seen once it is done.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/co_task_string.h"
#include "engine/com_object.h"
#include "engine/com_ptr.h"
#include "engine/webview2.h"
#include "engine/wide_string.h"

namespace vesk::test {

// An engine object whose references the test reads: it starts with the fake's own one and is never deleted
// through Release, so a count above one once the web view is done is a reference the web view kept.
template <typename Interface, typename... Offered>
class counted : public Interface {
  public:
    // Matches the requested IID through query_interface over Interface and the Offered list,
    // always on this same object; fake_webview offers every ICoreWebView2 step up to _19, so a
    // program asking for a newer interface gets the web view it already has.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return query_interface<Interface, Offered...>(this, riid, object);
    }
    // The count starts at 1 for the owning member, so each AddRef the program makes lifts it above
    // 1; a get_Settings call with no matching Release, for example, leaves settings.references at
    // 2.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Release only lowers the count and never deletes: every counted object is a member of
    // fake_engine or of an args object and lives as long as its owner, so the count shows what the
    // program still holds without the object going away under the test.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // One reference for the owner from construction on; only_own_references expects the count back
    // at exactly 1 once the program has let go.
    ULONG references = 1;
};

// Gives the caller its own copy of text through co_task_copy, as the WebView2 string getters hand
// out strings the caller frees; a null out gives E_POINTER before anything is copied, and a failed
// copy gives E_OUTOFMEMORY with *out left null.
inline HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = co_task_copy(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Registers a handler the way the engine's add_ methods do: the handler gets its own AddRef, and
// adopting it into kept makes that reference the vector's, so clearing kept is what lets the
// program's handler go. The token is the list length after the push, so tokens run 1, 2, 3 in
// registration order, and a handler added twice is kept, and later raised, twice.
template <typename Handler>
HRESULT keep(Handler* handler, EventRegistrationToken* token, std::vector<com_ptr<Handler>>& kept) {
    // Either pointer null refuses the registration without touching kept or the handler's count.
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    handler->AddRef();
    kept.push_back(com_ptr<Handler>::adopt(handler));
    token->value = static_cast<INT64>(kept.size());
    return S_OK;
}

// What the engine was asked, in order, shared with the tests' engine steps.
using engine_log = std::vector<std::string>;

// The settings the program changes, as the engine holds them.
class fake_settings final : public counted<ICoreWebView2Settings, ICoreWebView2Settings> {
  public:
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
        status_bar = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        dev_tools = value;
        return S_OK;
    }
    // Both settings start TRUE, so a test reads FALSE only when the program turned them off.
    BOOL status_bar = TRUE;
    BOOL dev_tools = TRUE;
};

// The web view the program drives: calls that change what the engine shows are written to the
// shared engine_log in order, scripts and posted messages go to their own lists, and every add_
// handler is kept per event so that fake_engine::raise can play that event.
class fake_webview final
    : public counted<ICoreWebView2_19, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                     ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                     ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14,
                     ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18,
                     ICoreWebView2_19> {
  public:
    // Holds the log by reference, so the log must outlive the web view; fake_engine declares its
    // log first for that reason.
    explicit fake_webview(engine_log& log) : log_(log) {}

    // Hands out the embedded settings object with an added reference, so a program that never
    // releases it leaves settings.references above 1.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        if (out == nullptr) return E_POINTER;
        settings.AddRef();
        *out = &settings;
        return S_OK;
    }
    // Returns whatever the test stored in source; Navigate does not change it, so a test that
    // wants a new source sets it itself, for example from on_navigate.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(source, uri); }
    // Logs first and then calls on_navigate, so a hook that raises navigation events finds the
    // navigate entry already in the log, ahead of anything the hook's handlers add.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (uri == nullptr) return E_INVALIDARG;
        log_.push_back("navigate " + wide_to_utf8(uri));
        if (on_navigate) on_navigate(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(handler, token, navigation_starting);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return keep(handler, token, navigation_completed);
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return keep(handler, token, permission_requested);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return keep(handler, token, process_failed);
    }
    // Only logged: nothing is navigated and on_navigate is not called.
    HRESULT STDMETHODCALLTYPE Reload() override {
        log_.push_back("reload");
        return S_OK;
    }
    // Scripts are kept as UTF-8 in call order; the completion handler, when one is given, runs
    // before ExecuteScript returns, with S_OK and the JSON text null, and a null handler is
    // accepted.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* done) override {
        if (script == nullptr) return E_INVALIDARG;
        scripts.push_back(wide_to_utf8(script));
        // Answered at once: the web view waits for no result.
        if (done != nullptr) done->Invoke(S_OK, L"null");
        return S_OK;
    }
    // Each JSON message the program posts to the page is kept as UTF-8 in posted, in order.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
        posted.push_back(wide_to_utf8(message));
        return S_OK;
    }
    // Refused with E_NOTIMPL: only the JSON form of posting is recorded.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(handler, token, web_message);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(handler, token, new_window);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return keep(handler, token, resource);
    }
    // std::to_string writes the context enum as its number, so tests compare against entries such
    // as the address followed by a space and that number.
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        log_.push_back("filter " + wide_to_utf8(uri) + " " + std::to_string(context));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        return keep(handler, token, download_starting);
    }
    // Each level set is appended, so repeats stay visible: two calls with the same level leave two
    // entries.
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
        memory_levels.push_back(level);
        return S_OK;
    }

    // The engine lets go of every handler when its controller closes.
    void drop_handlers() {
        // Clearing each list drops the references keep took, so after a Close only the program's
        // own holds keep a handler alive, and raise on any event then reaches no handler.
        navigation_starting.clear();
        navigation_completed.clear();
        permission_requested.clear();
        web_message.clear();
        new_window.clear();
        resource.clear();
        download_starting.clear();
        process_failed.clear();
    }

    // Called after a navigation is logged, for an engine that goes on to load the address.
    std::function<void(const std::wstring& uri)> on_navigate;
    // Embedded rather than allocated: get_Settings always returns this one object.
    fake_settings settings;
    std::vector<std::string> scripts;
    std::vector<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL> memory_levels;
    std::wstring source;
    std::vector<std::string> posted;
    // One list per event, in registration order; fake_engine::raise walks them.
    std::vector<com_ptr<ICoreWebView2NavigationStartingEventHandler>> navigation_starting;
    std::vector<com_ptr<ICoreWebView2NavigationCompletedEventHandler>> navigation_completed;
    std::vector<com_ptr<ICoreWebView2PermissionRequestedEventHandler>> permission_requested;
    std::vector<com_ptr<ICoreWebView2WebMessageReceivedEventHandler>> web_message;
    std::vector<com_ptr<ICoreWebView2NewWindowRequestedEventHandler>> new_window;
    std::vector<com_ptr<ICoreWebView2WebResourceRequestedEventHandler>> resource;
    std::vector<com_ptr<ICoreWebView2DownloadStartingEventHandler>> download_starting;
    std::vector<com_ptr<ICoreWebView2ProcessFailedEventHandler>> process_failed;

  private:
    engine_log& log_;
};

// The controller the program receives: it records the placement the program asks for, and closing
// it drops the web view's handlers as the engine does.
class fake_controller final
    : public counted<ICoreWebView2Controller2, ICoreWebView2Controller, ICoreWebView2Controller2> {
  public:
    explicit fake_controller(fake_webview& webview) : webview_(webview) {}

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        visible = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
        bounds = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    // Counts every Close, repeats included, and clears the web view's handlers each time, so a
    // test sees both that the program closed the controller and how often.
    HRESULT STDMETHODCALLTYPE Close() override {
        ++closes;
        webview_.drop_handlers();
        return S_OK;
    }
    // *webview is cleared first so the without_webview case reports success with no web view, a
    // case the program has to check for itself; otherwise the shared web view goes out with an
    // added reference.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
        if (webview == nullptr) return E_POINTER;
        *webview = nullptr;
        if (without_webview) return S_OK;
        webview_.AddRef();
        *webview = &webview_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
        background = value;
        return S_OK;
    }

    bool without_webview = false;
    int closes = 0;
    // Each optional stays empty until the program sets it, so a test tells a value never set from
    // one set to zero or FALSE.
    std::optional<BOOL> visible;
    std::optional<RECT> bounds;
    std::optional<COREWEBVIEW2_COLOR> background;

  private:
    // The web view of the same fake_engine, declared before the controller there so it is built
    // first.
    fake_webview& webview_;
};

// A response with no behaviour of its own; the environment hands this one object out for every
// response it makes.
class fake_response final
    : public counted<ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {};

// One response the environment made: what the engine would send back for a request.
struct made_response {
    // Status as given; a null reason or headers is stored as an empty string.
    int status;
    std::string reason;
    std::string headers;
    std::string body;
};

// The environment the program creates its controller from: a controller request is parked in
// creation for the test to finish, and each web resource response it makes is recorded in
// responses.
class fake_environment final : public counted<ICoreWebView2Environment, ICoreWebView2Environment> {
  public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // The parent is noted before anything else, so even a refused request shows which window
        // asked.
        parent = parent_window;
        // A failing refuse_creation is returned at once and no handler is kept, so finish_creation
        // then answers E_UNEXPECTED.
        if (FAILED(refuse_creation)) return refuse_creation;
        if (handler == nullptr) return E_INVALIDARG;
        handler->AddRef();
        // A second request replaces a handler still waiting here.
        creation = com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(handler);
        // on_creation runs inside this call, after the handler is stored, so it may call
        // fake_engine::finish_creation and complete creation before CreateCoreWebView2Controller
        // returns.
        if (on_creation) on_creation();
        return S_OK;
    }
    // Records what the program would send and hands back the shared response object with an added
    // reference; the Nth entry in responses belongs to the Nth call.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** made) override {
        if (made == nullptr) return E_POINTER;
        *made = nullptr;
        made_response record{status,
                             wide_to_utf8(reason != nullptr ? reason : L""),
                             wide_to_utf8(headers != nullptr ? headers : L""),
                             {}};
        // Read from where the stream stands, as the engine would.
        char chunk[4096];
        ULONG got = 0;
        // Reads 4096-byte chunks until Read fails or yields 0 bytes: a 10000-byte stream comes in
        // as 4096, 4096 and 1808, then a 0-byte read ends the loop. A null stream leaves the body
        // empty.
        while (content != nullptr && SUCCEEDED(content->Read(chunk, sizeof(chunk), &got)) && got > 0)
            record.body.append(chunk, got);
        responses.push_back(std::move(record));
        response.AddRef();
        *made = &response;
        return S_OK;
    }

    // Called once a controller request waits in `creation`, for an engine that finishes it by itself.
    std::function<void()> on_creation;
    HRESULT refuse_creation = S_OK;  // what CreateCoreWebView2Controller answers at once
    HWND parent = nullptr;
    com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> creation;  // waiting to be finished
    std::vector<made_response> responses;
    // The one response object every call returns; a count above 1 shows the program still holds
    // one of the responses it made.
    fake_response response;
};

// ---- event arguments

class fake_deferral final : public counted<ICoreWebView2Deferral, ICoreWebView2Deferral> {
  public:
    // Counts every completion, so a deferral completed twice shows 2, and runs on_complete inside
    // the call.
    HRESULT STDMETHODCALLTYPE Complete() override {
        ++completions;
        if (on_complete) on_complete();
        return S_OK;
    }
    int completions = 0;
    std::function<void()> on_complete;
};

class navigation_starting_args final
    : public counted<ICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs> {
  public:
    explicit navigation_starting_args(std::wstring uri) : uri(std::move(uri)) {}
    // unreadable makes get_Uri fail with E_FAIL before out is looked at, so *out stays as the
    // caller left it.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        if (unreadable) return E_FAIL;
        return hand_out(uri, out);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    std::wstring uri;
    bool unreadable = false;  // get_Uri fails
    // Empty until put_Cancel, so a test sees whether the program decided at all and, if so, which
    // way.
    std::optional<BOOL> cancel;
};

class navigation_completed_args final
    : public counted<ICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NavigationCompletedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = success;
        return S_OK;
    }
    // Always reports COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN; only success varies between cases.
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        if (value == nullptr) return E_POINTER;
        *value = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        return S_OK;
    }
    // FALSE: nothing new is shown (a download, a cancelled navigation), the source stays as it was.
    BOOL success = TRUE;
};

class process_failed_args final
    : public counted<ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
  public:
    // Carries only the failure kind, chosen by the test at construction.
    explicit process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        if (value == nullptr) return E_POINTER;
        *value = kind;
        return S_OK;
    }
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

class new_window_args final
    : public counted<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    explicit new_window_args(std::wstring uri) : uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
    // Every value is appended, so a program that sets Handled to TRUE and later to FALSE shows
    // both, in that order.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled.push_back(value);
        return S_OK;
    }
    // *out is cleared first so a refused deferral leaves the caller with null and E_FAIL;
    // otherwise the embedded deferral goes out with an added reference, and its completions show
    // whether the program finished it.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (refuse_deferral) return E_FAIL;
        deferral.AddRef();
        *out = &deferral;
        return S_OK;
    }
    std::wstring uri;
    bool refuse_deferral = false;
    std::vector<BOOL> handled;  // every put_Handled, in order
    fake_deferral deferral;
};

class download_operation final
    : public counted<ICoreWebView2DownloadOperation, ICoreWebView2DownloadOperation> {
  public:
    explicit download_operation(std::wstring uri) : uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        return keep(handler, token, state_changed);
    }
    // Removal is not supported, so handlers stay in state_changed for the operation's whole life.
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override { return hand_out(result_path, out); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) override {
        if (value == nullptr) return E_POINTER;
        *value = state;
        return S_OK;
    }

    // state is set before the handlers run, so a handler that calls get_State sees the new state;
    // each handler gets this operation as sender and null args, in registration order.
    void change_to(COREWEBVIEW2_DOWNLOAD_STATE next) {
        state = next;
        for (const auto& handler : state_changed)
            handler->Invoke(this, nullptr);
    }

    std::wstring uri;
    std::wstring result_path;
    // Starts in progress, as a download that has just begun.
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    std::vector<com_ptr<ICoreWebView2StateChangedEventHandler>> state_changed;
};

class download_starting_args final
    : public counted<ICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadStartingEventArgs> {
  public:
    download_starting_args(std::wstring uri, std::wstring path)
        : operation(std::move(uri)), suggested_path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
        if (out == nullptr) return E_POINTER;
        operation.AddRef();
        *out = &operation;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    // Reports only the suggested path; a path the program puts is kept apart in result_path and
    // never read back here, so a test sees both what was offered and what was chosen.
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
        return hand_out(suggested_path, out);
    }
    // A null path is refused with E_INVALIDARG and result_path stays empty.
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
        if (value == nullptr) return E_INVALIDARG;
        result_path = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    // Embedded: get_DownloadOperation always hands out this object with an added reference.
    download_operation operation;
    std::wstring suggested_path;
    std::optional<std::wstring> result_path;
    std::optional<BOOL> cancel;
    std::optional<BOOL> handled;
};

class resource_request final
    : public counted<ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
  public:
    explicit resource_request(std::wstring uri) : uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
    // Every request reads as GET.
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return hand_out(L"GET", out); }
    std::wstring uri;
};

class resource_args final
    : public counted<ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit resource_args(std::wstring uri) : request(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        if (out == nullptr) return E_POINTER;
        request.AddRef();
        *out = &request;
        return S_OK;
    }
    // The engine would keep a reference; the fake only notes which object came back.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        response = value;
        return S_OK;
    }
    resource_request request;
    // Held without an AddRef and never released; a test compares it with &environment.response to
    // see that the program answered with the response it made.
    ICoreWebView2WebResourceResponse* response = nullptr;
};

class web_message_args final
    : public counted<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    web_message_args(std::wstring source, std::wstring message)
        : source(std::move(source)), message(std::move(message)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return hand_out(source, out); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { return hand_out(message, out); }
    // Always E_INVALIDARG, so the program has to read the message through get_WebMessageAsJson.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_INVALIDARG; }
    std::wstring source;
    std::wstring message;
};

// One window's engine, played by the test.
struct fake_engine {
    // Declared first because webview keeps a reference to it; members are built in declaration
    // order and destroyed in reverse.
    engine_log log;
    fake_webview webview{log};
    // Built after webview, which it holds by reference.
    fake_controller controller{webview};
    fake_environment environment;

    // Answers the web view's controller request: the engine's outcome and the controller it made.
    HRESULT finish_creation(HRESULT outcome, ICoreWebView2Controller* made) {
        // The waiting handler is moved out before Invoke, so a new controller request made inside
        // Invoke is the one left waiting afterwards.
        com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler =
            std::move(environment.creation);
        // With no request waiting, for example on a second call or after a refused creation,
        // nothing is invoked and E_UNEXPECTED comes back.
        if (!handler) return E_UNEXPECTED;
        // outcome and made pass through unchanged, and the handler's own result is returned, so a
        // test sees how the program took the answer.
        return handler->Invoke(outcome, made);
    }
    template <typename Handler, typename Args>
    HRESULT raise(const std::vector<com_ptr<Handler>>& handlers, Args* args) {
        HRESULT outcome = S_OK;
        for (const auto& handler : handlers)
            outcome = handler->Invoke(&webview, args);
        return outcome;
    }

    // True once web view, controller, environment and the shared response are each back at their
    // single owner's reference and no creation request waits; settings and event arguments are not
    // checked here.
    bool only_own_references() const {
        return webview.references == 1 && controller.references == 1 && environment.references == 1 &&
               environment.response.references == 1 && !environment.creation;
    }
};
}  // namespace vesk::test
