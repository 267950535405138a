// A stand-in for the installed WebView2 runtime's embedded-browser library, for running the real program
// under Wine: it exports the runtime's environment entry and answers with the scripted engine, which it
// drives from the program's own message loop as an engine would (every navigation asks NavigationStarting, a
// local address is answered through WebResourceRequested, then NavigationCompleted reports the page loaded).
//
// What it sees is appended, one line per event, to the file named by VESK_STAND_IN_REPORT:
//   library <path>                                the library the next environment comes from (this copy)
//   environment <runtime kind> <data folder>     the program asked for an environment
//   controller                                    a window's web view was made
//   navigate <address>                            the program navigated
//   cancelled <address>                           NavigationStarting was cancelled
//   answered <address> <status> <body bytes>      a local request was answered
//   loaded <address>                              the page is shown
//   popup <address> <handled 0|1>                 a new-window request was answered
//   download <address>                            a navigation became a download
//   no-content <address>                          a navigation was answered without content
//   browser-exited                                the browser process was made to end
//   environment-refused                           the environment asked for was refused
//
// A test drives it from outside through its message-only window (class stand_in_control_class; one for each
// copy of the library the program has loaded, each acting on its own web views) with WM_COPYDATA, UTF-8
// text:
//   navigate <address>      the user follows a link
//   new-window <address>    the page opens a new window
//   download <address>      the user follows a link whose answer is a file to keep
//   no-content <address>    the user follows a link answered without content (204)
//   refuse-environments <n> the next n environments asked for fail (the runtime cannot start)
//   browser-exited          the browser process ends (ProcessFailed, browser process exited, to every web
//   view)
#include <windows.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "scripted_engine.h"
#include "shell_win32/webview2_loader.h"
#include "stand_in_control.h"

namespace vesk::test {
namespace {

// One window's engine instance.
struct view {
    engine_log log;
    fake_webview webview{log};
    fake_controller controller{webview};
};

struct runtime {
    HWND control = nullptr;
    fake_environment environment;
    // Never freed: the program may hold references to any of them until it ends.
    std::vector<std::unique_ptr<view>> views;
    std::vector<std::unique_ptr<new_window_args>> popups;
    std::vector<std::unique_ptr<download_starting_args>> downloads;
    std::deque<std::function<void()>> tasks;
    int refusals = 0;  // environments still to be refused
};

runtime& the_runtime() {
    // Left alive at process end: the program's last releases may come after static destruction.
    static runtime* const instance = new runtime;
    return *instance;
}

void report(const std::string& line) {
    const char* path = std::getenv("VESK_STAND_IN_REPORT");
    if (path == nullptr || *path == '\0') return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << '\n';
}

// Work runs later from the program's message loop, as an engine's completions and events do.
void post(std::function<void()> task) {
    runtime& r = the_runtime();
    r.tasks.push_back(std::move(task));
    PostMessageW(r.control, WM_APP, 0, 0);
}

bool matches_filter(const engine_log& log, const std::wstring& uri) {
    const std::string address = wide_to_utf8(uri);
    for (const std::string& entry : log) {
        if (entry.rfind("filter ", 0) != 0) continue;
        const std::string pattern = entry.substr(7, entry.find(' ', 7) - 7);
        if (!pattern.empty() && pattern.back() == '*' &&
            address.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0) {
            return true;
        }
    }
    return false;
}

// One navigation, from NavigationStarting to NavigationCompleted.
void load(view& v, const std::wstring& uri) {
    runtime& r = the_runtime();
    const std::string address = wide_to_utf8(uri);
    navigation_starting_args starting(uri);
    for (const auto& handler : v.webview.navigation_starting)
        handler->Invoke(&v.webview, &starting);
    if (starting.cancel.value_or(FALSE)) {
        report("cancelled " + address);
        return;
    }
    if (matches_filter(v.log, uri)) {
        resource_args request(uri);
        const std::size_t made = r.environment.responses.size();
        for (const auto& handler : v.webview.resource)
            handler->Invoke(&v.webview, &request);
        if (request.response != nullptr && r.environment.responses.size() > made) {
            const made_response& response = r.environment.responses.back();
            report("answered " + address + " " + std::to_string(response.status) + " " +
                   std::to_string(response.body.size()));
        } else {
            report("unanswered " + address);
        }
    }
    v.webview.source = uri;
    // Reported before the program hears of it: what the program does on a completed load comes after.
    report("loaded " + address);
    navigation_completed_args completed;
    for (const auto& handler : v.webview.navigation_completed)
        handler->Invoke(&v.webview, &completed);
}

// A navigation the engine lets through that shows nothing new, so the source stays where it was: an answer
// without content (reported as a success), or a download, handed to the DownloadStarting handlers (and
// reported as no success, as engines end such a navigation).
void load_nothing_new(view& v, const std::wstring& uri, bool download) {
    runtime& r = the_runtime();
    const std::string address = wide_to_utf8(uri);
    navigation_starting_args starting(uri);
    for (const auto& handler : v.webview.navigation_starting)
        handler->Invoke(&v.webview, &starting);
    if (starting.cancel.value_or(FALSE)) {
        report("cancelled " + address);
        return;
    }
    navigation_completed_args completed;
    if (download) {
        r.downloads.push_back(
            std::make_unique<download_starting_args>(uri, L"C:\\users\\Public\\export.csv"));
        for (const auto& handler : v.webview.download_starting)
            handler->Invoke(&v.webview, r.downloads.back().get());
        report("download " + address);
        completed.success = FALSE;
    } else {
        report("no-content " + address);
    }
    for (const auto& handler : v.webview.navigation_completed)
        handler->Invoke(&v.webview, &completed);
}

void open_view(com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> creation) {
    runtime& r = the_runtime();
    r.views.push_back(std::make_unique<view>());
    view& v = *r.views.back();
    v.webview.on_navigate = [&v](const std::wstring& uri) {
        report("navigate " + wide_to_utf8(uri));
        post([&v, uri] { load(v, uri); });
    };
    report("controller");
    creation->Invoke(S_OK, &v.controller);
}

void request_new_window(view& opener, const std::wstring& uri) {
    runtime& r = the_runtime();
    r.popups.push_back(std::make_unique<new_window_args>(uri));
    new_window_args& args = *r.popups.back();
    args.deferral.on_complete = [&args] {
        report("popup " + wide_to_utf8(args.uri) + " " +
               std::to_string(args.handled.empty() ? -1 : args.handled.back()));
    };
    for (const auto& handler : opener.webview.new_window)
        handler->Invoke(&opener.webview, &args);
}

// The browser process is gone: every web view hears it, as from the real runtime.
void browser_process_exited() {
    runtime& r = the_runtime();
    report("browser-exited");
    process_failed_args args(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    for (const auto& v : r.views) {
        // A copy: a handler may close its controller, which drops the handlers.
        const auto handlers = v->webview.process_failed;
        for (const auto& handler : handlers)
            handler->Invoke(&v->webview, &args);
    }
}

void command(const std::string& text) {
    runtime& r = the_runtime();
    const std::size_t space = text.find(' ');
    const std::string verb = text.substr(0, space);
    const std::wstring argument = space == std::string::npos ? L"" : utf8_to_wide(text.substr(space + 1));
    if (verb == "browser-exited") {
        browser_process_exited();
        return;
    }
    if (verb == "refuse-environments") {
        r.refusals = std::atoi(wide_to_utf8(argument).c_str());
        return;
    }
    // Page commands go to the first window's live web view.
    view* first = nullptr;
    for (const auto& v : r.views) {
        if (v->controller.closes == 0) {
            first = v.get();
            break;
        }
    }
    if (first == nullptr) return;
    if (verb == "navigate") {
        load(*first, argument);
    } else if (verb == "new-window") {
        request_new_window(*first, argument);
    } else if (verb == "download" || verb == "no-content") {
        load_nothing_new(*first, argument, verb == "download");
    }
}

LRESULT CALLBACK control_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    runtime& r = the_runtime();
    if (message == WM_APP) {
        while (!r.tasks.empty()) {
            std::function<void()> task = std::move(r.tasks.front());
            r.tasks.pop_front();
            task();
        }
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data == nullptr || data->dwData != stand_in_command) return FALSE;
        // Run from the queue: the sender is not kept waiting on the program's handlers.
        std::string text(static_cast<const char*>(data->lpData), data->cbData);
        post([text = std::move(text)] { command(text); });
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// This copy of the library: a program that loads a second copy (another runtime version) gets a second
// window class of the same name, registered for that module.
HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

std::string module_path() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(this_module(), path, MAX_PATH * 4);
    return length == 0 ? std::string() : wide_to_utf8(std::wstring(path, length));
}

bool open_control() {
    runtime& r = the_runtime();
    if (r.control != nullptr) return true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = control_procedure;
    type.hInstance = this_module();
    type.lpszClassName = stand_in_control_class;
    RegisterClassExW(&type);
    r.control = CreateWindowExW(0, stand_in_control_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                type.hInstance, nullptr);
    if (r.control == nullptr) return false;
    r.environment.on_creation = [] {
        runtime& r = the_runtime();
        post([creation = std::move(r.environment.creation)]() mutable { open_view(std::move(creation)); });
    };
    return true;
}

}  // namespace
}  // namespace vesk::test

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int runtime_kind, PCWSTR data_folder, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
    using namespace vesk::test;
    if (completed == nullptr) return E_INVALIDARG;
    if (!open_control()) return HRESULT_FROM_WIN32(GetLastError());
    report("library " + module_path());
    report("environment " + std::to_string(runtime_kind) + " " +
           vesk::wide_to_utf8(data_folder != nullptr ? data_folder : L""));
    completed->AddRef();
    auto handler =
        vesk::com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(completed);
    if (the_runtime().refusals > 0) {
        --the_runtime().refusals;
        report("environment-refused");
        post([handler = std::move(handler)] { handler->Invoke(E_FAIL, nullptr); });
        return S_OK;
    }
    post([handler = std::move(handler)] { handler->Invoke(S_OK, &the_runtime().environment); });
    return S_OK;
}

static_assert(
    std::is_same_v<decltype(&CreateWebViewEnvironmentWithOptionsInternal), vesk::win32::runtime_entry_fn>);
