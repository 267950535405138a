/*
 * Presents a window's WebKitGTK web view as WebView2-style COM objects. engine_binding creates an
 * engine_controller, which creates the engine_view, which creates the engine_settings, and each of
 * them keeps the same raw web_window pointer. The shell reports page events to engine_binding,
 * which forwards them to engine_view; engine_view calls each registered handler with one shared
 * args object, and for permission requests it returns the state the handlers left. Destroying the
 * binding detaches the controller, view and settings and clears the handler lists. After that, the
 * objects answer E_UNEXPECTED for as long as the program still holds them, and members this shell
 * lacks answer E_NOTIMPL.
 */
#include "shell_gtk/engine_binding.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "engine/co_task_string.h"
#include "engine/com_object.h"
#include "engine/com_ptr.h"
#include "engine/wide_string.h"
#include "shell_gtk/engine_memory.h"
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {
namespace {

// Members that need the window return this once detach has cleared their window pointer, so a
// closed window reads as E_UNEXPECTED to callers.
constexpr HRESULT E_WINDOW_CLOSED = E_UNEXPECTED;

// Converts the UTF-8 text to wide and hands the caller the copy from co_task_copy. A null copy is
// taken as an allocation failure, and an empty input still goes through the copy.
HRESULT copy_out(std::string_view utf8, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = co_task_copy(utf8_to_wide(utf8));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Keeps the handlers for one event in registration order. Tokens count up from 1 within each list,
// so the first handler registered gets 1 and the second gets 2.
template <typename Handler>
class handler_list {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr) return E_INVALIDARG;
        // The list keeps its own reference: AddRef adds it here, and adopt takes it over, as adopt
        // does for newly created objects elsewhere in this file.
        handler->AddRef();
        const INT64 value = ++last_token_;
        handlers_.push_back({value, com_ptr<Handler>::adopt(handler)});
        // The token is optional: a handler registered with a null token is still kept and called.
        if (token != nullptr) token->value = value;
        return S_OK;
    }
    // A copy, so a handler that registers or removes handlers does not disturb the round in progress.
    std::vector<com_ptr<Handler>> snapshot() const {
        std::vector<com_ptr<Handler>> copy;
        for (const auto& entry : handlers_)
            copy.push_back(entry.second);
        return copy;
    }
    // Drops the list's references to every handler; detach calls it so handlers are no longer held
    // once the window is gone.
    void clear() { handlers_.clear(); }

  private:
    std::vector<std::pair<INT64, com_ptr<Handler>>> handlers_;
    INT64 last_token_ = 0;
};

// Both creation members refuse, so the object exists only so that environment() has something to
// hand out.
class engine_environment final : public com_object<ICoreWebView2Environment, ICoreWebView2Environment> {
  public:
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                        ICoreWebView2WebResourceResponse**) override {
        return E_NOTIMPL;
    }
};

// Status bar: WebKitGTK shows none (link targets only reach the "mouse-target-changed" signal, which the
// shell leaves unconnected). Password saving and form autofill: WebKitGTK has neither, so the values are kept
// and read back but change nothing.
class engine_settings final
    : public com_object<ICoreWebView2Settings4, ICoreWebView2Settings, ICoreWebView2Settings2,
                        ICoreWebView2Settings3, ICoreWebView2Settings4> {
  public:
    // The window pointer is borrowed; detach nulls it, and every member then checks it before
    // touching the view.
    explicit engine_settings(web_window* window) : window_(window) {}
    void detach() { window_ = nullptr; }

    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override {
        return window_ ? S_OK : E_WINDOW_CLOSED;
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        // DevTools map onto WebKit's developer extras, which is what enables the inspector.
        webkit_settings_set_enable_developer_extras(settings(), enabled ? TRUE : FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* user_agent) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        // A view with no user agent set reads back as an empty string rather than failing.
        const char* text = webkit_settings_get_user_agent(settings());
        return copy_out(text != nullptr ? text : "", user_agent);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        if (user_agent == nullptr) return E_INVALIDARG;
        // WebKit takes UTF-8, and the converted string lives until after the call that uses it.
        const std::string text = wide_to_utf8(user_agent);
        webkit_settings_set_user_agent(settings(), text.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL) override {
        return window_ ? S_OK : E_WINDOW_CLOSED;
    }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL) override {
        return window_ ? S_OK : E_WINDOW_CLOSED;
    }

  private:
    // The settings are fetched from the view on each use, so this may only run while window_ is
    // set; each caller checks that first.
    WebKitSettings* settings() const { return webkit_web_view_get_settings(window_->view()); }
    web_window* window_;
};

// Holds values fixed at construction; the getters only reject null out pointers.
class engine_navigation_completed_args final
    : public com_object<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs,
                        ICoreWebView2NavigationCompletedEventArgs2> {
  public:
    engine_navigation_completed_args(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status)
        : success_(success), status_(status), http_status_(http_status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        if (success == nullptr) return E_POINTER;
        *success = success_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* http_status) override {
        if (http_status == nullptr) return E_POINTER;
        *http_status = http_status_;
        return S_OK;
    }

  private:
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    int http_status_;
};

// The URI and kind are fixed at construction, and the state starts as DEFAULT until a handler
// writes one.
class engine_permission_args final : public com_object<ICoreWebView2PermissionRequestedEventArgs,
                                                       ICoreWebView2PermissionRequestedEventArgs> {
  public:
    engine_permission_args(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind)
        : uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        if (kind == nullptr) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }
    // Each write replaces the last, so when one handler sets ALLOW and a later one sets DENY, the
    // request ends as DENY.
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        state_ = state;
        return S_OK;
    }
    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

  private:
    std::string uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

}  // namespace

// The engine instance. The shell's own hooks carry navigation starts, pop-ups and downloads on Linux, so the
// WebView2 events the Windows shell registers for itself (NavigationStarting, NewWindowRequested,
// DownloadStarting, WebResourceRequested, web messages) are not offered here.
class engine_view final
    : public com_object<ICoreWebView2_19, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                        ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                        ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13,
                        ICoreWebView2_14, ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17,
                        ICoreWebView2_18, ICoreWebView2_19> {
  public:
    // The settings object gets the same borrowed window pointer and is detached together with this
    // view.
    explicit engine_view(web_window* window)
        : window_(window), settings_(com_ptr<engine_settings>::adopt(new engine_settings(window))) {}
    // Clearing the lists releases the handlers, so nothing the program registered is kept alive by
    // a closed window.
    void detach() {
        window_ = nullptr;
        settings_->detach();
        navigation_completed_.clear();
        permission_requested_.clear();
    }

    // All handlers of one round share one args object. The loop walks a snapshot, so a handler
    // added during the round is first called on the next one. A handler that closes the window
    // makes detach null window_, which ends the round before the remaining handlers.
    void raise_navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
        auto args = com_ptr<engine_navigation_completed_args>::adopt(
            new engine_navigation_completed_args(success, status, http_status));
        for (const auto& handler : navigation_completed_.snapshot()) {
            if (window_ == nullptr) break;
            handler->Invoke(this, args.get());
        }
    }
    // Handlers run in registration order on one args object, and the state it holds afterwards is
    // the verdict. It stays DEFAULT when no handler set one or when the window closed before any
    // ran.
    COREWEBVIEW2_PERMISSION_STATE raise_permission_requested(std::string_view uri,
                                                             COREWEBVIEW2_PERMISSION_KIND kind) {
        auto args =
            com_ptr<engine_permission_args>::adopt(new engine_permission_args(std::string(uri), kind));
        for (const auto& handler : permission_requested_.snapshot()) {
            if (window_ == nullptr) break;
            handler->Invoke(this, args.get());
        }
        return args->state();
    }

    // Hands out the one settings object with an added reference, which the caller releases.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (settings == nullptr) return E_POINTER;
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        settings_->AddRef();
        *settings = settings_.get();
        return S_OK;
    }
    // The window is checked before the out pointer, so a closed window with a null pointer gives
    // E_UNEXPECTED rather than E_POINTER.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        return copy_out(window_->source(), uri);
    }
    // Here the argument is checked first, so a null URI gives E_INVALIDARG even after the window
    // has closed.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (uri == nullptr) return E_INVALIDARG;
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        window_->navigate(wide_to_utf8(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    // Registration is refused once detached, so handlers cannot collect on a view that will never
    // raise events again.
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        return navigation_completed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        return permission_requested_.add(handler, token);
    }
    // The Windows shell's own recovery listens for this; WebKitGTK's processes are not reported here.
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        webkit_web_view_reload(window_->view());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    // WebKitGTK has no level to hold: the low level gives back what can be given back once, and the normal
    // level lets the caches fill again as the page is used.
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
        // Only LOW and NORMAL are accepted; any other value leaves the stored level unchanged.
        // Setting LOW frees memory each time, even when the level is already LOW, while NORMAL
        // only records the level.
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        if (level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW &&
            level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL)
            return E_INVALIDARG;
        memory_level_ = level;
        if (level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW) release_engine_memory(window_->view());
        return S_OK;
    }
    // The last accepted level, NORMAL until one is set.
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_level() const { return memory_level_; }

  private:
    web_window* window_;
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_level_ = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    com_ptr<engine_settings> settings_;
    handler_list<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    handler_list<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
};

// Creates and owns the window's engine_view. Its detach clears only its own pointer; the binding
// detaches the view separately.
class engine_controller final
    : public com_object<ICoreWebView2Controller2, ICoreWebView2Controller, ICoreWebView2Controller2> {
  public:
    // Makes the window's engine instance along with the controller.
    explicit engine_controller(web_window* window)
        : window_(window), view_(com_ptr<engine_view>::adopt(new engine_view(window))) {}
    void detach() { window_ = nullptr; }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        // Shows or hides the web view widget itself, not its top-level window.
        gtk_widget_set_visible(GTK_WIDGET(window_->view()), visible ? TRUE : FALSE);
        return S_OK;
    }
    // The web view fills its window; GTK lays it out.
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return window_ ? S_OK : E_WINDOW_CLOSED; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        gtk_widget_grab_focus(GTK_WIDGET(window_->view()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        return window_ ? S_OK : E_WINDOW_CLOSED;
    }
    // Closing goes through the window, whose lifetime decides when the binding ends.
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    // Hands out the one engine_view with an added reference, which the caller releases.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** core) override {
        if (core == nullptr) return E_POINTER;
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        view_->AddRef();
        *core = view_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        if (window_ == nullptr) return E_WINDOW_CLOSED;
        // WebView2 channels run from 0 to 255 and GDK's from 0 to 1; for example, R = 255 becomes
        // 1.0 and 128 becomes about 0.502.
        const GdkRGBA rgba{color.R / 255.0, color.G / 255.0, color.B / 255.0, color.A / 255.0};
        webkit_web_view_set_background_color(window_->view(), &rgba);
        return S_OK;
    }

  private:
    web_window* window_;
    com_ptr<engine_view> view_;

  public:
    // Borrowed, with no reference added; it is valid while the controller holds its view.
    engine_view* view() const { return view_.get(); }
};

// view_ is read from controller_ in the initializer list, which works because controller_ is
// declared first in the class.
engine_binding::engine_binding(web_window& window)
    : controller_(new engine_controller(&window)), view_(controller_->view()) {}

// Both objects are detached before the Release, so a reference the program still holds answers
// E_UNEXPECTED instead of reaching the window being destroyed. Release then drops the reference
// the binding took when it created the controller.
engine_binding::~engine_binding() {
    controller_->detach();
    view_->detach();
    controller_->Release();
}

ICoreWebView2Controller* engine_binding::controller() const {
    return controller_;
}

// One environment serves every binding. It is created on the first call, kept for the life of the
// process and returned without an added reference.
ICoreWebView2Environment* engine_binding::environment() const {
    static engine_environment* shared = new engine_environment();
    return shared;
}

// Each binding call forwards to its view, which raises the event or reads the state.
void engine_binding::navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                          int http_status) {
    view_->raise_navigation_completed(success, status, http_status);
}

COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL engine_binding::memory_level() const {
    return view_->memory_level();
}

COREWEBVIEW2_PERMISSION_STATE engine_binding::permission_requested(std::string_view origin_uri,
                                                                   COREWEBVIEW2_PERMISSION_KIND kind) {
    return view_->raise_permission_requested(origin_uri, kind);
}

}  // namespace vesk::shell_gtk
