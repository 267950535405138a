#include "shell_win32/web_view.h"

#include <optional>
#include <utility>

#include "engine/co_task_string.h"
#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "shell_win32/local_page_response.h"
#include "shell_win32/webview2_loader.h"
#include "url/url.h"

namespace vesk::win32 {
namespace {

constexpr UINT_PTR first_load_timer = 1;
constexpr UINT_PTR background_memory_timer = 2;

// The text of a string an engine getter hands out; empty when the call failed.
template <typename Getter>
std::optional<std::string> engine_text(Getter get) {
    LPWSTR raw = nullptr;
    const HRESULT outcome = get(&raw);
    const co_task_wstring owned(raw);
    if (FAILED(outcome)) return std::nullopt;
    return wide_to_utf8(view(owned));
}

// A pop-up request waiting for the UI thread. However it ends (answered, dropped because the shell closed,
// never posted) the engine hears an answer and the deferral is completed, so the opener never hangs.
struct pending_popup {
    com_ptr<ICoreWebView2NewWindowRequestedEventArgs> args;
    com_ptr<ICoreWebView2Deferral> deferral;
    std::string address;
    bool answered = false;

    void answer(BOOL handled) {
        if (answered) return;
        answered = true;
        args->put_Handled(handled);
        deferral->Complete();
    }
    ~pending_popup() { answer(TRUE); }
};

}  // namespace

web_view::web_view(host_window& host, const shell::window_settings& settings, web_view_context context)
    : host_(host),
      page_(settings.page),
      background_(settings.background),
      on_navigation_(settings.on_navigation),
      on_new_window_(settings.on_new_window),
      on_download_(settings.on_download),
      context_(std::move(context)) {}

web_view::~web_view() {
    close();
}

void web_view::attach(ICoreWebView2Environment* environment) {
    if (closed_ || environment_ || environment == nullptr) return;
    unavailable_.hide();
    environment->AddRef();
    environment_ = com_ptr<ICoreWebView2Environment>::adopt(environment);
    std::weak_ptr<bool> alive = alive_;
    auto handler = make_com_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this, alive](HRESULT outcome, ICoreWebView2Controller* controller) -> HRESULT {
            if (alive.expired()) {
                // The window closed while its engine was being made.
                if (SUCCEEDED(outcome) && controller != nullptr) controller->Close();
                return S_OK;
            }
            if (FAILED(outcome) || controller == nullptr) {
                if (context_.on_failed)
                    context_.on_failed(engine_error("the web view cannot be created",
                                                    FAILED(outcome) ? outcome : E_POINTER));
                return S_OK;
            }
            controller_created(controller);
            return S_OK;
        });
    if (!handler) {
        if (context_.on_failed) context_.on_failed(error{"out of memory"});
        return;
    }
    const HRESULT started = environment_->CreateCoreWebView2Controller(host_.handle(), handler.get());
    if (FAILED(started) && context_.on_failed)
        context_.on_failed(engine_error("the web view cannot be created", started));
}

void web_view::detach() {
    if (closed_) return;
    // Late callbacks of the old engine (a creation still under way, its events) no longer reach this window.
    alive_ = std::make_shared<bool>(true);
    if (awaiting_first_load_) {
        awaiting_first_load_ = false;
        KillTimer(host_.handle(), first_load_timer);
    }
    // A controller whose browser process has exited answers with an error; it is let go either way.
    if (controller_) controller_->Close();
    webview_.reset();
    controller_.reset();
    environment_.reset();
    ready_ = false;
    remote_initial_pending_ = false;
    reloaded_since_load_ = false;
    // The next engine starts at the normal memory level; the rule starts over with it.
    KillTimer(host_.handle(), background_memory_timer);
    memory_ = {};
    // What the old engine was given, the next one is given too, before anything still waiting.
    pending_steps_.insert(pending_steps_.begin(), steps_run_.begin(), steps_run_.end());
    steps_run_.clear();
}

void web_view::controller_created(ICoreWebView2Controller* controller) {
    controller->AddRef();
    controller_ = com_ptr<ICoreWebView2Controller>::adopt(controller);
    if (status ready = set_up(); !ready) {
        if (context_.on_failed) context_.on_failed(ready.err());
        return;
    }
    if (context_.on_ready) context_.on_ready();
}

status web_view::set_up() {
    HRESULT outcome = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(outcome) || !webview_)
        return engine_error("the web view has no engine", FAILED(outcome) ? outcome : E_POINTER);

    if (const auto colours = controller_.query<ICoreWebView2Controller2>()) {
        colours->put_DefaultBackgroundColor(
            COREWEBVIEW2_COLOR{background_.a, background_.r, background_.g, background_.b});
    }
    fit();
    controller_->put_IsVisible(IsIconic(host_.handle()) ? FALSE : TRUE);
    sight_changed(IsIconic(host_.handle()) || !IsWindowVisible(host_.handle()));
    // Files dragged onto the page: the controller's own drop handling delivers them to the page as HTML drop
    // events. The window registers no drop target of its own and does not accept dropped files.

    std::weak_ptr<bool> alive = alive_;
    EventRegistrationToken token{};
    auto navigation = make_com_callback<ICoreWebView2NavigationStartingEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            return alive.expired() ? S_OK : navigation_starting(args);
        });
    auto completed = make_com_callback<ICoreWebView2NavigationCompletedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            if (alive.expired()) return S_OK;
            BOOL success = FALSE;
            if (args != nullptr && SUCCEEDED(args->get_IsSuccess(&success)) && success) {
                reloaded_since_load_ = false;
                page_shown();
            }
            if (awaiting_first_load_) engine_ready();
            return S_OK;
        });
    auto popup = make_com_callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (alive.expired()) return args->put_Handled(TRUE);
            return new_window_requested(args);
        });
    auto resource = make_com_callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [environment = environment_](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answer_local_request(environment.get(), args);
        });
    auto message = make_com_callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [this, alive](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            return alive.expired() ? S_OK : web_message(sender, args);
        });
    auto failed = make_com_callback<ICoreWebView2ProcessFailedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            return alive.expired() ? S_OK : process_failed(args);
        });
    if (!navigation || !completed || !popup || !resource || !message || !failed)
        return error{"out of memory"};
    if (FAILED(outcome = webview_->add_NavigationStarting(navigation.get(), &token)) ||
        FAILED(outcome = webview_->add_ProcessFailed(failed.get(), &token)) ||
        FAILED(outcome = webview_->add_NavigationCompleted(completed.get(), &token)) ||
        FAILED(outcome = webview_->add_NewWindowRequested(popup.get(), &token)) ||
        FAILED(outcome = webview_->add_WebResourceRequested(resource.get(), &token)) ||
        FAILED(outcome = webview_->add_WebMessageReceived(message.get(), &token))) {
        return engine_error("the web view's events cannot be registered", outcome);
    }
    // Before the first navigation, or the first request to the local pages would go to the network.
    outcome =
        webview_->AddWebResourceRequestedFilter(local_page_filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(outcome)) return engine_error("the local page origin cannot be served", outcome);

    if (on_download_.on_start) {
        if (const auto downloads = webview_.query<ICoreWebView2_4>()) {
            auto download = make_com_callback<ICoreWebView2DownloadStartingEventHandler>(
                [this, alive](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                    return alive.expired() ? S_OK : download_starting(args);
                });
            if (download) downloads->add_DownloadStarting(download.get(), &token);
        }
    }

    if (!return_address_.empty()) {
        // Back where the window was, on a new engine, once the steps are in place again.
        first_address_ = return_address_;
        remote_initial_pending_ = true;
        engine_ready();
    } else if (page_.local) {
        // Appended piece by piece: GCC 12's -Wrestrict misfires on inserting at the front.
        std::string address = context_.local_page_origin;
        if (page_.target.empty() || page_.target.front() != '/') address += '/';
        address += page_.target;
        awaiting_first_load_ = true;
        SetTimer(host_.handle(), first_load_timer, first_load_deadline_ms, nullptr);
        navigate(address);
    } else {
        first_address_ = page_.target;
        remote_initial_pending_ = true;
        engine_ready();
    }
    return {};
}

void web_view::navigate(const std::string& address) {
    if (webview_) webview_->Navigate(utf8_to_wide(address).c_str());
}

void web_view::engine_ready() {
    if (awaiting_first_load_) {
        awaiting_first_load_ = false;
        KillTimer(host_.handle(), first_load_timer);
    }
    ready_ = true;
    while (!pending_steps_.empty() && !closed_) {
        shell::engine_step step = std::move(pending_steps_.front());
        pending_steps_.pop_front();
        run_now(step);
    }
}

void web_view::run_step(shell::engine_step step) {
    if (closed_) return;
    if (!ready_) {
        pending_steps_.push_back(std::move(step));
        return;
    }
    run_now(step);
}

void web_view::run_now(const shell::engine_step& step) {
    if (step) step(controller_.get(), environment_.get());
    steps_run_.push_back(step);
    if (remote_initial_pending_ && !closed_) {
        remote_initial_pending_ = false;
        navigate(first_address_);
    }
}

void web_view::timer(UINT_PTR id) {
    if (id == first_load_timer && awaiting_first_load_) engine_ready();
    if (id == background_memory_timer) {
        KillTimer(host_.handle(), background_memory_timer);
        windows::background_delay_elapsed(memory_, controller_.get());
    }
}

void web_view::fit() {
    unavailable_.layout();
    if (!controller_) return;
    RECT client{};
    GetClientRect(host_.handle(), &client);
    controller_->put_Bounds(client);
}

void web_view::parent_moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void web_view::set_visible(bool visible) {
    if (!controller_) return;
    controller_->put_IsVisible(visible ? TRUE : FALSE);
    sight_changed(!visible);
}

void web_view::sight_changed(bool out_of_sight) {
    switch (windows::window_sight_changed(memory_, out_of_sight, controller_.get())) {
        case windows::delay_timer::start:
            SetTimer(host_.handle(), background_memory_timer,
                     static_cast<UINT>(context_.background_delay.count()), nullptr);
            break;
        case windows::delay_timer::stop:
            KillTimer(host_.handle(), background_memory_timer);
            break;
        case windows::delay_timer::unchanged:
            break;
    }
}

void web_view::focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void web_view::show_unavailable() {
    if (closed_ || host_.handle() == nullptr) return;
    unavailable_.show(host_.handle());
}

void web_view::command(WORD id) {
    if (id == retry_engine_command && unavailable_.shown() && context_.on_retry) context_.on_retry();
}

void web_view::close() {
    if (closed_) return;
    closed_ = true;
    unavailable_.hide();
    alive_.reset();
    if (host_.handle() != nullptr) KillTimer(host_.handle(), background_memory_timer);
    pending_steps_.clear();
    if (controller_) controller_->Close();
    webview_.reset();
    controller_.reset();
    environment_.reset();
}

void web_view::page_shown() {
    // What the window shows now, not what a navigation set out for: a download, an answer without content
    // or a cancelled navigation leaves the page where it was.
    const std::optional<std::string> source =
        engine_text([&](LPWSTR* out) { return webview_->get_Source(out); });
    if (!source) return;
    const std::optional<url::url_record> address = url::parse(*source);
    if (address && url::origin(*address) != context_.local_page_origin) return_address_ = *source;
}

void web_view::notify_online() {
    if (!webview_) return;
    const std::optional<std::string> source =
        engine_text([&](LPWSTR* out) { return webview_->get_Source(out); });
    if (!source) return;
    const std::optional<url::url_record> address = url::parse(*source);
    if (!address || url::origin(*address) != context_.local_page_origin) return;
    auto done = make_com_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
    if (done) webview_->ExecuteScript(L"window.dispatchEvent(new Event('online'));", done.get());
}

// ---- engine events ---------------------------------------------------------------------------------------

HRESULT web_view::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    // Every navigation is asked about, one whose address the parser rejects or the engine cannot hand over
    // (asked as the empty text) included: the program cancels what it cannot read.
    const std::optional<std::string> uri = engine_text([&](LPWSTR* out) { return args->get_Uri(out); });
    const bool cancel =
        on_navigation_ && on_navigation_(uri.value_or(std::string())) == shell::navigation_answer::cancel;
    if (!on_navigation_) return S_OK;
    return args->put_Cancel(cancel ? TRUE : FALSE);
}

HRESULT web_view::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
    auto pending = std::make_shared<pending_popup>();
    args->AddRef();
    pending->args = com_ptr<ICoreWebView2NewWindowRequestedEventArgs>::adopt(args);
    const HRESULT deferred = args->GetDeferral(pending->deferral.put());
    if (FAILED(deferred) || !pending->deferral) {
        // Without a deferral the policy could only run inside the engine's call: nothing opens.
        pending->answered = true;
        return args->put_Handled(TRUE);
    }
    pending->address = engine_text([&](LPWSTR* out) { return args->get_Uri(out); }).value_or(std::string());

    // The policy runs from the UI thread's queue, outside the engine's call; a request whose window has
    // closed meanwhile is denied.
    std::weak_ptr<bool> alive = alive_;
    shell::new_window_hook hook = on_new_window_;
    // A task that cannot be posted is dropped here, and `pending` denies as it goes.
    static_cast<void>(context_.ui.post([pending, alive, hook] {
        std::optional<url::url_record> address = url::parse(pending->address);
        if (alive.expired() || !address || !hook) return;  // denied on release
        const shell::popup_answer answer = hook(*address, shell::popup_features{});
        // This shell never hands a window of its own back to the engine: new_window is answered as deny.
        pending->answer(answer == shell::popup_answer::allow ? FALSE : TRUE);
    }));
    return S_OK;
}

HRESULT web_view::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    com_ptr<ICoreWebView2DownloadOperation> operation;
    HRESULT outcome = args->get_DownloadOperation(operation.put());
    if (FAILED(outcome) || !operation) return FAILED(outcome) ? outcome : E_POINTER;
    // Whatever its address (the empty text when the engine cannot hand it over), the download is the
    // program's: never left to the engine's own download interface.
    const std::string uri =
        engine_text([&](LPWSTR* out) { return operation->get_Uri(out); }).value_or(std::string());
    std::optional<std::string> path = engine_text([&](LPWSTR* out) { return args->get_ResultFilePath(out); });
    if (!path) return E_FAIL;

    if (!on_download_.on_start(uri, *path)) return args->put_Cancel(TRUE);
    if (FAILED(outcome = args->put_ResultFilePath(utf8_to_wide(*path).c_str()))) return outcome;
    if (FAILED(outcome = args->put_Handled(TRUE))) return outcome;

    if (on_download_.on_end) {
        auto changed = make_com_callback<ICoreWebView2StateChangedEventHandler>(
            [end = on_download_.on_end, address = uri](ICoreWebView2DownloadOperation* sender,
                                                       IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                const HRESULT read = sender->get_State(&state);
                if (FAILED(read)) return read;
                if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
                const bool completed = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
                std::optional<std::string> final_path;
                if (completed)
                    final_path = engine_text([&](LPWSTR* out) { return sender->get_ResultFilePath(out); });
                end(address, final_path, completed);
                return S_OK;
            });
        EventRegistrationToken token{};
        if (changed) operation->add_StateChanged(changed.get(), &token);
    }
    return S_OK;
}

HRESULT web_view::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    if (args == nullptr) return S_OK;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    const HRESULT read = args->get_ProcessFailedKind(&kind);
    if (FAILED(read)) return read;
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            if (context_.on_browser_exited) context_.on_browser_exited();
            return S_OK;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            // The page's renderer is gone and the window shows the engine's error page: the page loads again
            // in a new renderer.
            if (reloaded_since_load_ || !webview_) return S_OK;
            reloaded_since_load_ = true;
            return webview_->Reload();
        default:
            // A hung renderer may come back, and the engine replaces its other helper processes itself;
            // reloading would throw away what the user has typed.
            return S_OK;
    }
}

HRESULT web_view::web_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!context_.on_page_message || sender == nullptr) return S_OK;
    // The page that sent the message, as the engine recorded it with the message: a navigation since then
    // does not change whose call this is.
    const std::optional<std::string> source = engine_text([&](LPWSTR* out) { return args->get_Source(out); });
    const std::optional<std::string> message =
        engine_text([&](LPWSTR* out) { return args->get_WebMessageAsJson(out); });
    if (!source || !message) return E_FAIL;
    const std::string reply = context_.on_page_message(*source, *message);
    return sender->PostWebMessageAsJson(utf8_to_wide(reply).c_str());
}

}  // namespace vesk::win32
