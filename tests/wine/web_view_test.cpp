// The engine part of a window (web_view) on a scripted engine: the test plays the engine, creating the
// controller when it chooses and raising events to the handlers the web view registered, and a real host
// window and UI thread queue carry the rest. The fake owns every engine object and counts its references, so
// a reference the web view keeps is seen when the window has closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/wide_string.h"
#include "pages/local_pages.h"
#include "scripted_engine.h"
#include "shell_win32/command_bridge.h"
#include "shell_win32/host_window.h"
#include "shell_win32/ui_thread.h"
#include "shell_win32/web_view.h"
#include "url/url.h"
#include "windows/navigation_policy.h"

namespace vesk::test {
namespace {

using json = nlohmann::json;

// ---- one window of the shell on that engine ------------------------------------------------------------

constexpr const char* local_origin = "http://vesk.localhost";

// What the program's hooks were asked, and what they answer.
struct hook_script {
    // The answers the hooks give back. A test sets them before raising an event and may change
    // them between events, as the navigation tests do case by case.
    shell::navigation_answer navigation = shell::navigation_answer::allow;
    shell::popup_answer popup = shell::popup_answer::deny;
    bool download_allowed = true;
    std::optional<std::string> download_path;  // the path the hook chooses instead, if any

    // Each hook appends what it was asked, in call order, so a test can check both that a hook ran
    // and what it saw; a test clears a list between cases to look at one event at a time.
    std::vector<std::string> navigations;
    std::vector<std::string> popups;
    std::vector<std::pair<std::string, std::string>> downloads;  // address, path offered
    // Address, the final path on disk (empty when there is none) and whether the download
    // succeeded, one entry for each end the web view reports.
    std::vector<std::tuple<std::string, std::optional<std::string>, bool>> download_ends;
    // Tests compare each entry with their own thread id, which shows that every hook ran on the UI
    // thread and not on an engine callback thread.
    std::vector<DWORD> threads;  // the thread of every hook call
};

// Every hook captures the hook_script by reference, so the script must outlive the window built
// from these settings; each test declares it before the shell_window for that reason. Passing
// false for with_download_end leaves on_end unset, which the download-end test uses to show that
// no state listener is then registered.
shell::window_settings settings_for(shell::initial_page page, hook_script& hooks,
                                    bool with_download_end = true) {
    shell::window_settings settings;
    settings.label = "main";
    settings.page = std::move(page);
    // The first attach test reads this colour back from the controller (R 245, A 255), so changing
    // it means changing that test.
    settings.background = shell::rgba{245, 245, 247, 255};
    settings.on_navigation = [&hooks](std::string_view address) {
        hooks.threads.push_back(GetCurrentThreadId());
        hooks.navigations.emplace_back(address);
        return hooks.navigation;
    };
    settings.on_new_window = [&hooks](const url::url_record& address, const shell::popup_features&) {
        hooks.threads.push_back(GetCurrentThreadId());
        hooks.popups.push_back(url::href(address));
        return hooks.popup;
    };
    // The offered path arrives by reference: whatever the hook leaves in it is where the engine is
    // told to save. The offered value is recorded first and only then overwritten, so downloads
    // always holds the engine's own proposal.
    settings.on_download.on_start = [&hooks](std::string_view address, std::string& path) {
        hooks.threads.push_back(GetCurrentThreadId());
        hooks.downloads.emplace_back(std::string(address), path);
        if (hooks.download_path) path = *hooks.download_path;
        return hooks.download_allowed;
    };
    // Only when with_download_end is set: with no end hook the web view is expected to attach no
    // state-changed handler to the download operation.
    if (with_download_end) {
        settings.on_download.on_end = [&hooks](std::string_view address,
                                               const std::optional<std::string>& final_path, bool success) {
            hooks.threads.push_back(GetCurrentThreadId());
            hooks.download_ends.emplace_back(std::string(address), final_path, success);
        };
    }
    return settings;
}

// A host window and its web view wired as the shell wires them, on this thread as the UI thread.
class shell_window {
  public:
    // Builds a real host window whose listener forwards size, timer, visibility and destruction to
    // the web view, then the web view itself. The memory test passes a short background_delay so
    // its timers fire within the test's wait.
    explicit shell_window(const shell::window_settings& settings,
                          std::chrono::milliseconds background_delay = windows::background_memory_delay) {
        // Failures here are recorded and construction carries on; host and view stay null when
        // their creation fails, and the later steps check for that.
        EXPECT_TRUE(ui.open().has_value());
        win32::host_window_options options;
        options.label = settings.label;
        options.title = "Kolvarine Vesk";
        options.inner_size = shell::logical_size{900, 600};
        win32::host_window_listener listener;
        // The host window is created before the web view exists, so any message it sends during
        // creation finds view null and is dropped.
        listener.on_client_changed = [this] {
            if (view) view->fit();
        };
        listener.on_timer = [this](UINT_PTR id) {
            if (view) view->timer(id);
        };
        listener.on_visibility = [this](bool out_of_sight) {
            if (view) view->set_visible(!out_of_sight);
        };
        // Destroying the host closes the web view from here; close_window and closes_clean rely on
        // this path rather than calling the view directly.
        listener.on_destroying = [this] {
            if (view) view->close();
        };
        auto created = win32::host_window::create(std::move(options), std::move(listener));
        EXPECT_TRUE(created.has_value());
        // host stays null when creation failed; close_window and the web view's creation both
        // check it.
        if (created) host = std::move(*created);

        // The null entries are filled by the assignments that follow; local_origin is the same
        // value the bridge answer below checks pages against.
        win32::web_view_context context{ui, local_origin, nullptr, nullptr, nullptr, nullptr, nullptr};
        // Records which page sent each message, then answers through the real command bridge with
        // a command table that knows only window:title. A page outside local_origin gets ok false
        // even for that command, as the bridge test expects.
        context.on_page_message = [this](std::string_view page, std::string_view message) {
            bridge_pages.emplace_back(page);
            return win32::answer_page_message("main", page, local_origin, message,
                                              [](std::string_view name, const json&) -> result<json> {
                                                  if (name == "window:title") return json("Kolvarine Vesk");
                                                  return error{"not here"};
                                              });
        };
        context.on_failed = [this](const error& failure) { failures.push_back(failure.message); };
        context.on_ready = [this] { ++ready; };
        context.on_browser_exited = [this] { ++browser_exits; };
        context.background_delay = background_delay;
        if (host) view = std::make_unique<win32::web_view>(*host, settings, std::move(context));
    }

    // The engine comes up in the window.
    void attach_and_create() {
        // attach only asks the scripted environment to start making a controller; nothing is
        // created until finish_creation, so the test decides when the completion arrives.
        view->attach(&engine.environment);
        EXPECT_EQ(engine.finish_creation(S_OK, &engine.controller), S_OK);
        // Exactly one ready call is expected for one successful creation; on mismatch the first
        // recorded failure is printed.
        EXPECT_EQ(ready, 1) << (failures.empty() ? "" : failures.front());
    }
    // Runs the tasks the UI thread's queue holds now, as the shell's message loop would; nothing else.
    void run_ui_queue() {
        // Only messages for the UI queue's own window are taken, each removed and dispatched,
        // until the queue is empty; anything posted while dispatching is run too if it arrives
        // before the last peek.
        MSG message;
        while (PeekMessageW(&message, ui.window(), 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // The user closes the window: the web view closes with it.
    void close_window() {
        // Destroy goes through the listener's on_destroying, which closes the web view; when the
        // host was never made this does nothing.
        if (host) host->destroy();
    }
    // Closes the window; true when the engine is left holding only its own references.
    bool closes_clean() {
        close_window();
        return engine.only_own_references();
    }

    // Declared first so it is destroyed last: the view and host, destroyed in reverse order,
    // release their engine references while the engine's objects still exist.
    fake_engine engine;
    std::vector<std::string> bridge_pages;
    std::vector<std::string> failures;
    int ready = 0;
    int browser_exits = 0;
    // Declared before host and view, so the UI queue outlives both of them.
    win32::ui_thread ui;
    std::unique_ptr<win32::host_window> host;
    // Declared last so it is destroyed first, before the host window it was attached to.
    std::unique_ptr<win32::web_view> view;
};

const shell::initial_page local_index{true, "index.html"};
const shell::initial_page remote_dashboard{false, "https://app.kolvarine.cl/dashboard"};

// ---- attaching ------------------------------------------------------------------------------------------

TEST(web_view, the_controller_comes_up_in_the_host_window_and_closes_with_it) {
    // One window through its whole life: the controller's parent, bounds, visibility and
    // background are checked after creation, then closing must close it once and leave no
    // references held.
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    window.attach_and_create();
    fake_engine& engine = window.engine;
    EXPECT_EQ(engine.environment.parent, window.host->handle());
    EXPECT_TRUE(window.failures.empty());
    EXPECT_EQ(engine.controller.visible, std::optional<BOOL>(TRUE));
    RECT client{};
    GetClientRect(window.host->handle(), &client);
    ASSERT_TRUE(engine.controller.bounds.has_value());
    EXPECT_EQ(engine.controller.bounds->right - engine.controller.bounds->left, client.right - client.left);
    EXPECT_EQ(engine.controller.bounds->bottom - engine.controller.bounds->top, client.bottom - client.top);
    ASSERT_TRUE(engine.controller.background.has_value());
    EXPECT_EQ(engine.controller.background->R, 245);
    EXPECT_EQ(engine.controller.background->A, 255);

    // Closing the window must close the controller exactly once and drop every reference the web
    // view took.
    window.close_window();
    EXPECT_EQ(engine.controller.closes, 1);
    EXPECT_TRUE(engine.only_own_references());
}

TEST(web_view, a_controller_that_cannot_be_made_reaches_on_failed_with_the_engines_error) {
    // Each failure message starts with the HRESULT in hex: E_ACCESSDENIED's value when creation is
    // refused at once, E_FAIL's when the completion fails. The last two cases complete with S_OK
    // yet still fail, one with no controller and one with a controller that has no engine
    // instance.
    const struct {
        const char* label;
        HRESULT refused_at_once;     // CreateCoreWebView2Controller's own answer
        HRESULT outcome;             // the completion's HRESULT
        bool with_controller;        // the completion hands a controller
        bool controller_no_webview;  // the controller has no engine instance
        const char* expected;        // the start of the failure
    } cases[] = {
        {"refused at once", E_ACCESSDENIED, S_OK, false, false, "the web view cannot be created (0x80070005"},
        {"failed later", S_OK, E_FAIL, false, false, "the web view cannot be created (0x80004005"},
        {"no controller", S_OK, S_OK, false, false, "the web view cannot be created (0x80004003"},
        {"no engine instance", S_OK, S_OK, true, true, "the web view has no engine (0x80004003"},
    };
    // Each case builds a fresh window and engine, so the failure list and the engine log start
    // empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hook_script hooks;
        shell_window window(settings_for(local_index, hooks));
        fake_engine& engine = window.engine;
        engine.environment.refuse_creation = c.refused_at_once;
        engine.controller.without_webview = c.controller_no_webview;
        window.view->attach(&engine.environment);
        // When creation is refused at once there is no completion to deliver; the web view must
        // report the refusal by itself.
        if (SUCCEEDED(c.refused_at_once)) {
            EXPECT_EQ(engine.finish_creation(c.outcome, c.with_controller ? &engine.controller : nullptr),
                      S_OK);
        }
        ASSERT_EQ(window.failures.size(), 1u);
        // rfind with position 0 is a starts-with check; only the start is fixed because the
        // message continues after the code.
        EXPECT_EQ(window.failures[0].rfind(c.expected, 0), 0u) << window.failures[0];
        EXPECT_EQ(window.ready, 0);
        EXPECT_EQ(engine.log, engine_log{});  // nothing navigated
        // Even after a failed creation, closing must leave the engine holding only its own
        // references.
        EXPECT_TRUE(window.closes_clean());
    }
}

// The completion arrives after the window closed, or after the web view object itself is gone;
// either way the late controller is closed once, nothing navigates and ready is never called.
TEST(web_view, a_controller_made_after_its_window_closed_is_closed) {
    for (const bool view_deleted : {false, true}) {
        SCOPED_TRACE(view_deleted ? "web view deleted" : "window closed");
        hook_script hooks;
        shell_window window(settings_for(local_index, hooks));
        fake_engine& engine = window.engine;
        window.view->attach(&engine.environment);
        window.close_window();
        // Resetting the view destroys the web view while the engine still holds the creation
        // completion, so that completion must not reach a destroyed object.
        if (view_deleted) window.view.reset();
        EXPECT_EQ(engine.finish_creation(S_OK, &engine.controller), S_OK);
        EXPECT_EQ(engine.controller.closes, 1);
        EXPECT_EQ(window.ready, 0);
        EXPECT_TRUE(window.failures.empty());
        EXPECT_TRUE(engine.log.empty());
        EXPECT_TRUE(engine.only_own_references());
    }
}

// ---- navigation -----------------------------------------------------------------------------------------

TEST(web_view, navigation_starting_asks_the_hook_whose_answer_cancels_or_allows) {
    // The hook is given the engine's address converted to UTF-8 and otherwise untouched: case is
    // kept, unparseable text is passed as is, and ü arrives as the bytes C3 BC. The literal is
    // split after \xbc so that the "c" of "cher" is not read as part of the hex escape.
    const struct {
        const wchar_t* uri;
        shell::navigation_answer answer;
        const char* asked;           // the address the hook sees; nullptr: not asked
        std::optional<BOOL> cancel;  // what the engine is told
    } cases[] = {
        {L"https://app.kolvarine.cl/dashboard", shell::navigation_answer::allow,
         "https://app.kolvarine.cl/dashboard", FALSE},
        {L"https://tracker.example/x?y=1", shell::navigation_answer::cancel, "https://tracker.example/x?y=1",
         TRUE},
        {L"HTTP://Vesk.LocalHost/index.html", shell::navigation_answer::cancel,
         "HTTP://Vesk.LocalHost/index.html", TRUE},
        // Addresses the parser rejects are asked about too: the program, not the shell, decides.
        {L"not an address", shell::navigation_answer::cancel, "not an address", TRUE},
        {L"http://[bad/", shell::navigation_answer::cancel, "http://[bad/", TRUE},
        {L"https://b\u00fccher.example/", shell::navigation_answer::allow,
         "https://b\xc3\xbc"
         "cher.example/",
         FALSE},
    };
    hook_script hooks;
    shell_window window(settings_for(remote_dashboard, hooks));
    window.attach_and_create();
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.uri));
        // The answer is changed before each case; the same window and hooks serve every case.
        hooks.navigation = c.answer;
        hooks.navigations.clear();
        navigation_starting_args args(c.uri);
        // raise calls the registered handler synchronously, so the hook has run and cancel is set
        // by the time it returns.
        EXPECT_EQ(window.engine.raise(window.engine.webview.navigation_starting, &args), S_OK);
        ASSERT_EQ(hooks.navigations.size(), 1u);
        EXPECT_EQ(hooks.navigations[0], c.asked);
        EXPECT_EQ(args.cancel, c.cancel);
        // A count of 1 means the web view released every reference it took on the event arguments
        // during the call.
        EXPECT_EQ(args.references, 1u);
    }
    // Every hook call in the loop ran on this thread, which is the UI thread.
    for (const DWORD thread : hooks.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
    EXPECT_TRUE(window.closes_clean());
}

// Records each address handed to it instead of opening it, and always reports success; reveal is
// accepted and ignored.
struct recording_opener final : shell::external_opener {
    status open(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    status reveal(std::string_view) override { return {}; }
    std::vector<std::string> opened;
};

// The program's own policy behind the shell: what the engine would load but the parser cannot read never
// shows in the window and is handed to no other program. Without icu.dll (Wine) that includes every host
// with non-ASCII in it, which the engine itself converts and loads.
TEST(web_view, the_programs_policy_cancels_what_it_cannot_read_and_opens_it_nowhere) {
    // With IDNA support a non-ASCII host is converted and handed over in its xn-- form; without it
    // the parser cannot read such a host, so the expected opened address becomes nullptr.
    const bool idna = url::idna_available();
    const struct {
        std::wstring uri;
        BOOL cancel;
        const char* opened;  // handed to the operating system; nullptr: to nobody
    } cases[] = {
        {utf8_to_wide("https://" VESK_SERVICE_HOST "/dashboard"), FALSE, nullptr},
        {L"https://tracker.example/x", TRUE, "https://tracker.example/x"},
        {L"https://xn--a.tracker.example/", TRUE, "https://xn--a.tracker.example/"},
        {L"https://b\u00fccher.tracker.example/", TRUE,
         idna ? "https://xn--bcher-kva.tracker.example/" : nullptr},
        {L"https://\u200d.tracker.example/", TRUE, nullptr},    // a lone joiner: no valid label
        {L"https://a\uff0fb.tracker.example/", TRUE, nullptr},  // a full-width "/" maps to a forbidden one
        {L"ms-msdt:/id PCWDiagnostic", TRUE, nullptr},
    };
    recording_opener opener;
    shell::window_settings settings;
    settings.label = "main";
    settings.page = remote_dashboard;
    // The navigation hook is the program's own judge_navigation, so these cases test that policy
    // through the shell rather than the hook_script answers.
    settings.on_navigation = [&opener](std::string_view address) {
        return judge_navigation(opener, address);
    };
    shell_window window(settings);
    window.attach_and_create();
    // The service host is allowed in the window and opened nowhere; every other case is cancelled,
    // and only addresses the parser reads are handed to the opener, exactly once.
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.uri));
        opener.opened.clear();
        navigation_starting_args args(c.uri);
        EXPECT_EQ(window.engine.raise(window.engine.webview.navigation_starting, &args), S_OK);
        EXPECT_EQ(args.cancel, std::optional<BOOL>(c.cancel));
        EXPECT_EQ(opener.opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    }
    // An address the engine cannot hand over is judged like one that does not parse.
    opener.opened.clear();
    // unreadable makes the scripted args fail to give their address; the web view must cancel and
    // hand nothing over, as for an address that does not parse.
    navigation_starting_args unreadable(L"https://tracker.example/");
    unreadable.unreadable = true;
    EXPECT_EQ(window.engine.raise(window.engine.webview.navigation_starting, &unreadable), S_OK);
    EXPECT_EQ(unreadable.cancel, std::optional<BOOL>(TRUE));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(window.closes_clean());
}

// ---- pop-ups --------------------------------------------------------------------------------------------

TEST(web_view, a_popup_is_decided_on_the_ui_queue_and_always_completes_its_deferral) {
    // allow leaves handled FALSE so the engine opens the pop-up itself; deny and new_window both
    // set TRUE; an empty or unparseable address is denied without asking the hook.
    const struct {
        const wchar_t* uri;
        shell::popup_answer answer;
        bool asked;
        BOOL handled;  // TRUE: the engine opens nothing
    } cases[] = {
        {L"https://app.kolvarine.cl/report", shell::popup_answer::allow, true, FALSE},
        {L"https://ads.example/", shell::popup_answer::deny, true, TRUE},
        // This shell never hands the engine a window of its own.
        {L"https://app.kolvarine.cl/other", shell::popup_answer::new_window, true, TRUE},
        {L"no address at all", shell::popup_answer::allow, false, TRUE},
        {L"", shell::popup_answer::allow, false, TRUE},
    };
    hook_script hooks;
    shell_window window(settings_for(remote_dashboard, hooks));
    window.attach_and_create();
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.uri));
        hooks.popup = c.answer;
        hooks.popups.clear();
        new_window_args args(c.uri);
        // The handler takes a deferral and posts the decision to the UI queue, so after raise
        // returns the hook has not been asked and handled is still unset.
        EXPECT_EQ(window.engine.raise(window.engine.webview.new_window, &args), S_OK);
        // Outside the engine's call: nothing is decided yet, and the opener waits on the deferral.
        EXPECT_TRUE(hooks.popups.empty());
        EXPECT_TRUE(args.handled.empty());
        EXPECT_EQ(args.deferral.completions, 0);

        // Running the queue makes the decision: the hook is asked at most once, handled is set
        // exactly once and the deferral completed exactly once.
        window.run_ui_queue();
        EXPECT_EQ(hooks.popups.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(args.handled, std::vector<BOOL>{c.handled});
        EXPECT_EQ(args.deferral.completions, 1);
        // Both counts back at 1 show the posted task released its references to the args and the
        // deferral after completing.
        EXPECT_EQ(args.references, 1u);
        EXPECT_EQ(args.deferral.references, 1u);
    }
    for (const DWORD thread : hooks.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
    EXPECT_TRUE(window.closes_clean());
}

// Whatever ends the wait, the pop-up ends denied with handled TRUE and the hook never asked; the
// deferral is completed once unless the engine gave none.
TEST(web_view, a_popup_still_waiting_when_the_window_or_the_queue_closes_is_denied_and_completed) {
    enum class ending { window_closes, view_deleted, queue_closes, queue_closed_before, no_deferral };
    const struct {
        const char* label;
        ending how;
    } cases[] = {
        {"the window closes", ending::window_closes},
        {"the web view is deleted", ending::view_deleted},
        {"the UI queue closes", ending::queue_closes},
        {"the UI queue closed before the request", ending::queue_closed_before},
        {"the engine gives no deferral", ending::no_deferral},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hook_script hooks;
        hooks.popup = shell::popup_answer::allow;
        shell_window window(settings_for(remote_dashboard, hooks));
        window.attach_and_create();
        new_window_args args(L"https://app.kolvarine.cl/report");
        // refuse_deferral makes the engine's deferral request fail; the web view then decides
        // inside the engine's call, so completions stay 0 while handled is still TRUE.
        args.refuse_deferral = c.how == ending::no_deferral;
        // Closing the queue before the request means the decision cannot be posted at all.
        if (c.how == ending::queue_closed_before) window.ui.close();
        EXPECT_EQ(window.engine.raise(window.engine.webview.new_window, &args), S_OK);
        // Each case ends the wait between the request and the queue run; the last two need nothing
        // here because their outcome is fixed inside raise.
        switch (c.how) {
            case ending::window_closes:
                window.close_window();
                break;
            case ending::view_deleted:
                window.view.reset();
                break;
            case ending::queue_closes:
                window.ui.close();
                break;
            case ending::queue_closed_before:
            case ending::no_deferral:
                break;
        }
        // Running the queue after the ending shows that no leftover task asks the hook.
        window.run_ui_queue();
        EXPECT_TRUE(hooks.popups.empty());
        EXPECT_EQ(args.handled, std::vector<BOOL>{TRUE});
        EXPECT_EQ(args.deferral.completions, c.how == ending::no_deferral ? 0 : 1);
        EXPECT_EQ(args.references, 1u);
        EXPECT_EQ(args.deferral.references, 1u);
        EXPECT_TRUE(window.closes_clean());
    }
}

// ---- downloads ------------------------------------------------------------------------------------------

TEST(web_view, a_download_goes_to_the_path_the_hook_leaves_or_is_cancelled) {
    // The path the engine offers for every case; cases without their own path expect this exact
    // value to be handed back.
    const std::wstring offered = L"C:\\users\\vesk\\Downloads\\report.pdf";
    const struct {
        const char* label;
        const wchar_t* uri;
        bool allowed;
        std::optional<std::string> chosen;        // the hook's own path
        bool asked;                               // the hook hears of it
        std::optional<std::wstring> result_path;  // what the engine is told
        std::optional<BOOL> handled;
        std::optional<BOOL> cancel;
    } cases[] = {
        {"allowed as offered", L"https://app.kolvarine.cl/files/report.pdf", true, std::nullopt, true,
         offered, TRUE, std::nullopt},
        {"allowed elsewhere", L"https://app.kolvarine.cl/files/report.pdf", true,
         std::string("D:\\archive\\r\xc3\xa9port.pdf"), true, std::wstring(L"D:\\archive\\r\u00e9port.pdf"),
         TRUE, std::nullopt},
        {"refused", L"https://files.example/payload.exe", false, std::nullopt, true, std::nullopt,
         std::nullopt, TRUE},
        // An address the parser rejects is still the program's download, never the engine's own interface.
        {"no address", L"blob without scheme", true, std::nullopt, true, offered, TRUE, std::nullopt},
    };
    // The second case's path goes out as UTF-8 (é as C3 A9) and must reach the engine as the wide
    // é, so the conversion is checked both ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hook_script hooks;
        hooks.download_allowed = c.allowed;
        hooks.download_path = c.chosen;
        shell_window window(settings_for(remote_dashboard, hooks));
        window.attach_and_create();
        // The web view registers exactly one download handler when the controller comes up.
        ASSERT_EQ(window.engine.webview.download_starting.size(), 1u);
        download_starting_args args(c.uri, offered);
        EXPECT_EQ(window.engine.raise(window.engine.webview.download_starting, &args), S_OK);
        ASSERT_EQ(hooks.downloads.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(hooks.downloads[0].first, wide_to_utf8(c.uri));
            EXPECT_EQ(hooks.downloads[0].second, wide_to_utf8(offered));
        }
        // An allowed download always gets a result path and handled TRUE, even when the hook kept
        // the offered path; a refused one gets neither and is cancelled instead.
        EXPECT_EQ(args.result_path, c.result_path);
        EXPECT_EQ(args.handled, c.handled);
        EXPECT_EQ(args.cancel, c.cancel);
        // A state-changed handler is attached only to a download that was allowed; here the end
        // hook is always set.
        EXPECT_EQ(args.operation.state_changed.size(), c.allowed && c.asked ? 1u : 0u);
        EXPECT_EQ(args.references, 1u);
        EXPECT_EQ(args.operation.references, 1u);
        EXPECT_TRUE(window.closes_clean());
    }
}

// Ends are reported through the operation's state-changed handler: in progress reports nothing,
// completed reports the path on disk with success, interrupted reports no path and failure.
TEST(web_view, a_download_reports_its_end_once_it_completes_or_is_interrupted) {
    hook_script hooks;
    shell_window window(settings_for(remote_dashboard, hooks));
    window.attach_and_create();
    const std::string address = "https://app.kolvarine.cl/files/report.pdf";

    download_starting_args done(utf8_to_wide(address), L"C:\\users\\vesk\\Downloads\\report.pdf");
    window.engine.raise(window.engine.webview.download_starting, &done);
    // A download still in progress has not ended, so no end is reported.
    done.operation.change_to(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
    EXPECT_TRUE(hooks.download_ends.empty());
    // The engine may settle on another name (report (1).pdf): the end carries the file as it is on disk.
    done.operation.result_path = L"C:\\users\\vesk\\Downloads\\report (1).pdf";
    done.operation.change_to(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    ASSERT_EQ(hooks.download_ends.size(), 1u);
    EXPECT_EQ(hooks.download_ends[0],
              std::make_tuple(
                  address, std::optional<std::string>("C:\\users\\vesk\\Downloads\\report (1).pdf"), true));

    download_starting_args cut(utf8_to_wide(address), L"C:\\users\\vesk\\Downloads\\big.iso");
    window.engine.raise(window.engine.webview.download_starting, &cut);
    // An interrupted download ends with no path and success false.
    cut.operation.change_to(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    ASSERT_EQ(hooks.download_ends.size(), 2u);
    EXPECT_EQ(hooks.download_ends[1], std::make_tuple(address, std::optional<std::string>(), false));
    for (const DWORD thread : hooks.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());

    // Without an end hook nothing listens to the operation.
    hook_script start_only;
    // A second window in the same test, without an end hook: the download is still handled, but
    // nothing listens to its operation.
    shell_window plain(settings_for(remote_dashboard, start_only, false));
    plain.attach_and_create();
    download_starting_args quiet(utf8_to_wide(address), L"C:\\users\\vesk\\Downloads\\a.pdf");
    plain.engine.raise(plain.engine.webview.download_starting, &quiet);
    EXPECT_EQ(quiet.handled, std::optional<BOOL>(TRUE));
    EXPECT_TRUE(quiet.operation.state_changed.empty());

    // Both windows are closed here, and each engine must be left with only its own references.
    EXPECT_TRUE(window.closes_clean());
    EXPECT_TRUE(plain.closes_clean());
}

// ---- the local page origin ------------------------------------------------------------------------------

TEST(web_view, every_request_to_the_local_host_is_answered_with_the_embedded_page) {
    // Any path on the local host is served, with query and fragment stripped and the port ignored
    // (8080 is served); any other host, including one that merely starts with vesk.localhost, is
    // left to the engine.
    const struct {
        const wchar_t* uri;
        const char* page;  // the embedded page's path; nullptr: left to the engine
    } cases[] = {
        {L"http://vesk.localhost/", "/"},
        {L"http://vesk.localhost/index.html", "/index.html"},
        {L"http://vesk.localhost/index.html?offline=1#top", "/index.html"},
        {L"http://vesk.localhost/logo.png", "/logo.png"},
        {L"http://vesk.localhost/no/such/page", "/no/such/page"},
        {L"http://vesk.localhost:8080/logo.png", "/logo.png"},
        {L"https://app.kolvarine.cl/index.html", nullptr},
        {L"http://vesk.localhost.example/", nullptr},
    };
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    window.attach_and_create();
    fake_engine& engine = window.engine;
    // Registered before the first navigation, or the first page would be asked of the network.
    ASSERT_GE(engine.log.size(), 2u);
    EXPECT_EQ(engine.log[0], "filter http://vesk.localhost/* 0");
    EXPECT_EQ(engine.log[1], "navigate http://vesk.localhost/index.html");
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.uri));
        engine.environment.responses.clear();
        resource_args args(c.uri);
        EXPECT_EQ(engine.raise(engine.webview.resource, &args), S_OK);
        // When the request is not for the local host, no response is made and the args keep no
        // response.
        if (c.page == nullptr) {
            EXPECT_TRUE(engine.environment.responses.empty());
            EXPECT_EQ(args.response, nullptr);
        } else {
            ASSERT_EQ(engine.environment.responses.size(), 1u);
            const made_response& made = engine.environment.responses[0];
            EXPECT_EQ(made.status, 200);
            EXPECT_EQ(made.reason, "OK");
            // The body must equal what pages::serve returns for that path; a path with no page of
            // its own still gets status 200 and a non-empty body.
            EXPECT_EQ(made.body, pages::serve(c.page).body);
            EXPECT_FALSE(made.body.empty());
            EXPECT_EQ(args.response, &engine.environment.response);
        }
        EXPECT_EQ(args.references, 1u);
        EXPECT_EQ(args.request.references, 1u);
        // All three counts back at 1: the web view released the args, the request and the response
        // it set.
        EXPECT_EQ(engine.environment.response.references, 1u);
    }
    EXPECT_TRUE(window.closes_clean());
}

// ---- the command bridge ---------------------------------------------------------------------------------

TEST(web_view, a_web_message_is_answered_to_the_page_with_the_calls_id) {
    // The call's id comes back as given, a number or a string; unparseable JSON is answered with a
    // null id. A message from a page outside the local origin is refused with ok false.
    const struct {
        const wchar_t* source;
        const wchar_t* message;
        json id;
        bool ok;
    } cases[] = {
        {L"http://vesk.localhost/index.html", LR"({"id":7,"cmd":"window:title","args":{}})", 7, true},
        {L"https://app.kolvarine.cl/dashboard", LR"({"id":"x-8","cmd":"window:title"})", "x-8", false},
        {L"http://vesk.localhost/index.html", L"{broken", nullptr, false},
    };
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    window.attach_and_create();
    fake_engine& engine = window.engine;
    // The page has moved on since it sent the message: the call is still the sender's.
    engine.webview.source = L"https://elsewhere.example/";
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.message));
        engine.webview.posted.clear();
        window.bridge_pages.clear();
        web_message_args args(c.source, c.message);
        EXPECT_EQ(engine.raise(engine.webview.web_message, &args), S_OK);
        // The bridge is told the message's own source, not the web view's current source, which
        // was moved elsewhere before the loop.
        EXPECT_EQ(window.bridge_pages, std::vector<std::string>{wide_to_utf8(c.source)});
        ASSERT_EQ(engine.webview.posted.size(), 1u);
        // Parsed without exceptions; on invalid JSON the result is discarded and is_object fails
        // with the raw text printed.
        json reply = json::parse(engine.webview.posted[0], nullptr, false);
        ASSERT_TRUE(reply.is_object()) << engine.webview.posted[0];
        EXPECT_EQ(reply["id"], c.id);
        EXPECT_EQ(reply["ok"], c.ok);
        if (c.ok) {
            EXPECT_EQ(reply["value"], "Kolvarine Vesk");
        }
        EXPECT_EQ(args.references, 1u);
    }
    EXPECT_TRUE(window.closes_clean());
}

// ---- order of the first page and the engine steps --------------------------------------------------------

shell::engine_step logged_step(fake_engine& engine, std::string name) {
    // The step logs its name, or its name with "on another engine" when it is run with a
    // controller or environment other than this engine's, so a step run on the wrong engine shows
    // up in the log comparison.
    return [&engine, name = std::move(name)](ICoreWebView2Controller* controller,
                                             ICoreWebView2Environment* environment) {
        const bool own = controller == &engine.controller && environment == &engine.environment;
        engine.log.push_back(own ? name : name + " on another engine");
    };
}

// Drops the "filter " entries, so order checks compare only navigations and steps.
std::vector<std::string> without_filter(const engine_log& log) {
    std::vector<std::string> kept;
    for (const std::string& entry : log) {
        if (entry.rfind("filter ", 0) != 0) kept.push_back(entry);
    }
    return kept;
}

// For a local first page, steps queued before attach, during creation or before the load all wait
// until the first navigation completes, and then run in the order they were queued; a step queued
// after the load runs at once.
TEST(web_view, a_local_first_page_loads_before_the_queued_steps_run) {
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    fake_engine& engine = window.engine;
    window.view->run_step(logged_step(engine, "step 1"));
    window.view->attach(&engine.environment);
    window.view->run_step(logged_step(engine, "step 2"));
    // Right after creation only the local page is navigated; no queued step has run yet.
    ASSERT_EQ(engine.finish_creation(S_OK, &engine.controller), S_OK);
    EXPECT_EQ(without_filter(engine.log),
              std::vector<std::string>{"navigate http://vesk.localhost/index.html"});

    window.view->run_step(logged_step(engine, "step 3"));
    navigation_completed_args loaded;
    engine.raise(engine.webview.navigation_completed, &loaded);
    // Queued after the first load, so this step runs immediately, after steps 1 to 3.
    window.view->run_step(logged_step(engine, "step 4"));
    // A later load does not run anything twice.
    engine.raise(engine.webview.navigation_completed, &loaded);
    EXPECT_EQ(without_filter(engine.log),
              (std::vector<std::string>{"navigate http://vesk.localhost/index.html", "step 1", "step 2",
                                        "step 3", "step 4"}));
    // The web view released the completion args it was handed twice.
    EXPECT_EQ(loaded.references, 1u);
    EXPECT_TRUE(window.closes_clean());
}

// Waits for a timer of the host window and dispatches it as the shell's message loop would; false when none
// comes within ten seconds.
bool dispatch_host_timer(HWND host) {
    // Takes only WM_TIMER messages for the host window and dispatches the first one found; waking
    // for a timer of another window loops back and peeks again.
    MSG message;
    for (int wakes = 0; wakes < 100; ++wakes) {
        if (PeekMessageW(&message, host, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessageW(&message);
            return true;
        }
        // The wait is for timer input only; a timeout or failure returns false.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER) != WAIT_OBJECT_0) return false;
    }
    return false;
}

// The page never loads, so the step can only run through the host window's timer; one dispatched
// timer must be enough to run the queued step after the navigation.
TEST(web_view, queued_steps_run_at_the_first_load_deadline_when_the_page_never_loads) {
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    fake_engine& engine = window.engine;
    window.view->run_step(logged_step(engine, "step 1"));
    window.attach_and_create();
    EXPECT_EQ(without_filter(engine.log),
              std::vector<std::string>{"navigate http://vesk.localhost/index.html"});

    ASSERT_TRUE(dispatch_host_timer(window.host->handle()));
    EXPECT_EQ(without_filter(engine.log),
              (std::vector<std::string>{"navigate http://vesk.localhost/index.html", "step 1"}));
    EXPECT_TRUE(window.closes_clean());
}

// For a remote first page, nothing navigates until the first step has run, whether that step was
// queued before the engine came up or after; later steps follow the navigation.
TEST(web_view, a_remote_first_page_is_navigated_right_after_the_first_step) {
    for (const bool queued_early : {true, false}) {
        SCOPED_TRACE(queued_early ? "step queued before the engine" : "step after the engine");
        hook_script hooks;
        shell_window window(settings_for(remote_dashboard, hooks));
        fake_engine& engine = window.engine;
        if (queued_early) window.view->run_step(logged_step(engine, "step 1"));
        window.attach_and_create();
        // With no step queued yet the engine has done nothing beyond its filter, not even
        // navigated.
        if (!queued_early) {
            EXPECT_TRUE(without_filter(engine.log).empty());
            window.view->run_step(logged_step(engine, "step 1"));
        }
        window.view->run_step(logged_step(engine, "step 2"));
        EXPECT_EQ(
            without_filter(engine.log),
            (std::vector<std::string>{"step 1", "navigate https://app.kolvarine.cl/dashboard", "step 2"}));
        window.close_window();
        // Steps after the window closed never run.
        window.view->run_step(logged_step(engine, "step 3"));
        // Still three entries: step 1, the navigation and step 2; step 3, queued after the close,
        // never ran.
        EXPECT_EQ(without_filter(engine.log).size(), 3u);
        EXPECT_TRUE(engine.only_own_references());
    }
}

// ---- engine processes that fail
// ----------------------------------------------------------------------------

TEST(web_view, a_failed_engine_process_is_answered_by_its_kind) {
    // Only a browser process exit reaches on_browser_exited, and only a render process exit
    // reloads; every other kind, including a value outside the named ones, leaves the engine
    // alone.
    const struct {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        int browser_exits;  // the shell is told (it makes a new engine for every window)
        bool reload;
    } cases[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 1, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, 0, true},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, 0, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, 0, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, 0, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, 0, false},
        {static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(42), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        hook_script hooks;
        shell_window window(settings_for(remote_dashboard, hooks));
        window.attach_and_create();
        ASSERT_EQ(window.engine.webview.process_failed.size(), 1u);
        // Cleared after creation so only what the failure itself caused is compared.
        window.engine.log.clear();
        process_failed_args args(c.kind);
        EXPECT_EQ(window.engine.raise(window.engine.webview.process_failed, &args), S_OK);
        EXPECT_EQ(window.browser_exits, c.browser_exits);
        EXPECT_EQ(window.engine.log, c.reload ? engine_log{"reload"} : engine_log{});
        EXPECT_EQ(args.references, 1u);
        EXPECT_TRUE(window.closes_clean());
    }
}

// After a render process death the window reloads once; a second death before any page has
// completed does not reload again, and a completed navigation makes the next death reload once
// more.
TEST(web_view, a_renderer_that_dies_again_before_a_page_has_loaded_is_not_reloaded_again) {
    hook_script hooks;
    shell_window window(settings_for(remote_dashboard, hooks));
    window.attach_and_create();
    fake_engine& engine = window.engine;
    engine.log.clear();
    process_failed_args died(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    engine.raise(engine.webview.process_failed, &died);
    engine.raise(engine.webview.process_failed, &died);
    EXPECT_EQ(engine.log, engine_log{"reload"});
    // Once a page has loaded again, a later death is a new one.
    navigation_completed_args loaded;
    engine.raise(engine.webview.navigation_completed, &loaded);
    engine.raise(engine.webview.process_failed, &died);
    EXPECT_EQ(engine.log, (engine_log{"reload", "reload"}));
    EXPECT_TRUE(window.closes_clean());
}

// The steps a window was given, with the controller each run got.
struct step_record {
    // Each run records the step name and the controller it was given, so a test can tell which
    // engine a run belonged to.
    std::vector<std::pair<std::string, ICoreWebView2Controller*>> runs;
    shell::engine_step step(std::string name) {
        return
            [this, name = std::move(name)](ICoreWebView2Controller* controller, ICoreWebView2Environment*) {
                runs.emplace_back(name, controller);
            };
    }
};

HRESULT start_navigation(fake_engine& engine, const wchar_t* address) {
    navigation_starting_args args(address);
    return engine.raise(engine.webview.navigation_starting, &args);
}

// A navigation from its start to its completion: a shown page becomes the source, one that shows nothing new
// (refused, a download) leaves the source where it was.
void navigate_through(fake_engine& engine, const wchar_t* address, bool shown) {
    // The source changes only for a shown page, and before the completion is raised, so the web
    // view sees the new source when the navigation completes.
    start_navigation(engine, address);
    if (shown) engine.webview.source = address;
    navigation_completed_args completed;
    completed.success = shown ? TRUE : FALSE;
    engine.raise(engine.webview.navigation_completed, &completed);
}

// After detach and a fresh attach, the new engine gets every handler again, reruns every step in
// its original order with the new controller, and navigates to the last service page that was
// shown.
TEST(web_view, on_a_new_engine_the_window_runs_its_steps_again_and_returns_where_it_was) {
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    step_record steps;
    window.view->run_step(steps.step("configure"));
    window.attach_and_create();
    fake_engine& old = window.engine;
    navigation_completed_args loaded;
    old.raise(old.webview.navigation_completed, &loaded);
    // Where the user went: the dashboard, an account page, a foreign site the policy sent away, a download
    // of the service and the offline page; the window belongs back on the account page, the last page of
    // the service it showed.
    navigate_through(old, L"https://app.kolvarine.cl/dashboard", true);
    navigate_through(old, L"https://app.kolvarine.cl/cuenta?tab=2", true);
    // Cancelled by the hook and not shown, so the source stays on the account page.
    hooks.navigation = shell::navigation_answer::cancel;
    navigate_through(old, L"https://elsewhere.example/", false);
    hooks.navigation = shell::navigation_answer::allow;
    // Allowed but not shown, as a download would be; it does not count as where the window was.
    navigate_through(old, L"https://app.kolvarine.cl/export.csv", false);
    navigate_through(old, L"http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fapp.kolvarine.cl%2F",
                     true);
    // Queued after the load, so it runs at once on the old engine and is rerun on the new one.
    window.view->run_step(steps.step("later"));

    // detach must close the old controller and release every reference to the old engine before
    // the new one is attached.
    window.view->detach();
    EXPECT_EQ(old.controller.closes, 1);
    EXPECT_TRUE(old.only_own_references());

    fake_engine fresh;
    window.view->attach(&fresh.environment);
    ASSERT_EQ(fresh.finish_creation(S_OK, &fresh.controller), S_OK);
    // ready is called once for each engine the window came up on.
    EXPECT_EQ(window.ready, 2);
    // The new engine goes straight to the account page; neither the local offline page shown last
    // nor the first page is navigated.
    EXPECT_EQ(without_filter(fresh.log), engine_log{"navigate https://app.kolvarine.cl/cuenta?tab=2"});
    // Runs 0 and 1 were on the old engine; runs 2 and 3 repeat both steps on the fresh controller,
    // in the original order.
    ASSERT_EQ(steps.runs.size(), 4u);
    EXPECT_EQ(steps.runs[2], std::make_pair(std::string("configure"),
                                            static_cast<ICoreWebView2Controller*>(&fresh.controller)));
    EXPECT_EQ(steps.runs[3],
              std::make_pair(std::string("later"), static_cast<ICoreWebView2Controller*>(&fresh.controller)));
    // Every handler is on the new engine.
    EXPECT_EQ(fresh.webview.navigation_starting.size(), 1u);
    EXPECT_EQ(fresh.webview.navigation_completed.size(), 1u);
    EXPECT_EQ(fresh.webview.process_failed.size(), 1u);
    EXPECT_EQ(fresh.webview.resource.size(), 1u);

    window.close_window();
    EXPECT_TRUE(fresh.only_own_references());
    EXPECT_TRUE(old.only_own_references());
}

// Nothing was ever shown, so the new engine starts over on the local first page, and the queued
// step runs once, only after that page loads, with the new controller.
TEST(web_view, a_window_still_on_its_loading_page_starts_over_on_a_new_engine) {
    hook_script hooks;
    shell_window window(settings_for(local_index, hooks));
    step_record steps;
    window.view->run_step(steps.step("configure"));
    // The old engine is still making its controller when it goes: its late answer is closed at once.
    fake_engine& old = window.engine;
    // Detaching before creation completes leaves the old engine's completion pending; when it
    // arrives its controller must be closed and ready not called.
    window.view->attach(&old.environment);
    window.view->detach();
    ASSERT_EQ(old.finish_creation(S_OK, &old.controller), S_OK);
    EXPECT_EQ(old.controller.closes, 1);
    EXPECT_EQ(window.ready, 0);

    fake_engine fresh;
    window.view->attach(&fresh.environment);
    ASSERT_EQ(fresh.finish_creation(S_OK, &fresh.controller), S_OK);
    // Nothing was shown on the old engine, so the fresh one navigates to the local first page as a
    // new window would.
    EXPECT_EQ(without_filter(fresh.log), engine_log{"navigate http://vesk.localhost/index.html"});
    // Steps wait for the first load on the new engine as they did at the first start.
    EXPECT_TRUE(steps.runs.empty());
    navigation_completed_args loaded;
    fresh.raise(fresh.webview.navigation_completed, &loaded);
    ASSERT_EQ(steps.runs.size(), 1u);
    EXPECT_EQ(steps.runs[0].second, &fresh.controller);

    window.close_window();
    EXPECT_TRUE(fresh.only_own_references());
    EXPECT_TRUE(old.only_own_references());
}

// ---- the network coming back ------------------------------------------------------------------------------

// WebView2 does not raise the page's own `online` event; the shell raises it, but only in its own pages: a
// service page that hears a made-up event could act on a network that is not back for it.
TEST(web_view, the_online_event_reaches_only_pages_of_the_local_origin) {
    // Only the exact local origin on its default port counts: a longer host, port 8080,
    // about:blank and an empty source are not told, unlike the resource handler, which serves port
    // 8080.
    const struct {
        const wchar_t* source;
        bool told;
    } cases[] = {
        {L"http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fapp.kolvarine.cl%2Fdashboard", true},
        {L"http://vesk.localhost/", true},
        {L"https://app.kolvarine.cl/dashboard", false},
        {L"http://vesk.localhost.example/index.html", false},
        {L"http://vesk.localhost:8080/index.html", false},
        {L"about:blank", false},
        {L"", false},
    };
    hook_script hooks;
    shell_window window(settings_for(remote_dashboard, hooks));
    window.attach_and_create();
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.source));
        window.engine.webview.scripts.clear();
        window.engine.webview.source = c.source;
        // The event is raised by running a script in the page; the check only looks for the
        // event's construction in the script text.
        window.view->notify_online();
        if (c.told) {
            ASSERT_EQ(window.engine.webview.scripts.size(), 1u);
            EXPECT_NE(window.engine.webview.scripts[0].find("new Event('online')"), std::string::npos);
        } else {
            EXPECT_TRUE(window.engine.webview.scripts.empty());
        }
    }
    EXPECT_TRUE(window.closes_clean());
}

// ---- memory out of sight ----------------------------------------------------------------------------------

// Dispatches the host window's messages as the shell's loop would until the condition holds or the time is
// up; whether it held.
bool pump_host_until(HWND host, const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The deadline is computed once; the condition is checked before every wait, so a condition
    // already true returns at once without dispatching anything.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    MSG message;
    while (!condition()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // The wait ends on any input or at the deadline, and its result is ignored: the host's
        // messages are drained either way, and the loop checks the condition and the clock again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        while (PeekMessageW(&message, host, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

TEST(web_view, a_window_out_of_sight_past_the_delay_asks_the_engine_for_less_memory_until_it_is_seen) {
    using levels = std::vector<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL>;
    constexpr auto low = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW;
    constexpr auto normal = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    hook_script hooks;
    // A 50 ms delay, so the 500 ms pumps below are ten times the delay.
    shell_window window(settings_for(remote_dashboard, hooks), std::chrono::milliseconds(50));
    // The window is opened so that minimising, hiding and showing it produce real visibility
    // changes.
    window.host->open();
    window.attach_and_create();
    const HWND host = window.host->handle();
    fake_engine& engine = window.engine;
    const auto minimise = [host] { ShowWindow(host, SW_MINIMIZE); };
    const auto restore = [host] { ShowWindow(host, SW_RESTORE); };
    const auto hide = [host] { ShowWindow(host, SW_HIDE); };
    // Shows the window through SetWindowPos alone, without moving, sizing or reordering it, to
    // check that this way of showing it is also noticed.
    const auto show_by_placing = [host] {
        SetWindowPos(host, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    };
    // Visibility follows at once, while the low memory level waits for the delay: a minimise
    // undone within the delay asks nothing, and each return to sight asks for normal straight
    // away.
    const struct {
        const char* what;
        std::vector<std::function<void()>> acts;
        levels expected;  // every level asked so far
        BOOL visible;
    } steps[] = {
        {"minimised and restored within the delay", {minimise, restore}, {}, TRUE},
        {"minimised past the delay", {minimise}, {low}, FALSE},
        {"restored", {restore}, {low, normal}, TRUE},
        {"hidden past the delay", {hide}, {low, normal, low}, FALSE},
        {"shown again by placing the window", {show_by_placing}, {low, normal, low, normal}, TRUE},
    };
    // Levels are cumulative across steps; each pump waits for one level beyond the expected list,
    // so a request that should not come has the whole 500 ms to show up and fail the comparison.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& act : step.acts)
            act();
        // Ten times the delay: long enough for a timer that should fire, and for one that should not.
        pump_host_until(
            host, [&] { return engine.webview.memory_levels.size() > step.expected.size(); },
            std::chrono::milliseconds(500));
        EXPECT_EQ(engine.webview.memory_levels, step.expected);
        // The controller's visibility is set on every change, whether or not a memory level was
        // asked.
        EXPECT_EQ(engine.controller.visible, std::optional<BOOL>(step.visible));
    }
    EXPECT_TRUE(window.closes_clean());
}

}  // namespace
}  // namespace vesk::test
