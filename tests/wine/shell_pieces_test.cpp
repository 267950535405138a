// Pieces of the Windows shell on data: the local page origin's answers, the command bridge's decisions, the
// UI thread's queue, the system opener's decisions and the connectivity rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "engine/wide_string.h"
#include "pages/local_pages.h"
#include "shell_win32/command_bridge.h"
#include "shell_win32/connectivity_watch.h"
#include "shell_win32/host_window.h"
#include "shell_win32/local_page_response.h"
#include "shell_win32/shell_operations.h"
#include "shell_win32/shell_plugins.h"
#include "shell_win32/ui_thread.h"

namespace vesk::test {
namespace {

using json = nlohmann::json;

// The cases expect 200, OK and the content type of the path, or no answer at all. The host matches
// in any case and a percent-encoded path is decoded before matching, so %6Cogo.png reaches the
// logo; a port is accepted, an unknown path still gets HTML, and https, other hosts and a host
// that merely begins with vesk.localhost get nothing.
TEST(local_page_response, every_path_of_the_local_host_is_answered_and_other_hosts_are_not) {
    const struct {
        const char* address;
        const wchar_t* headers;  // nullptr: not answered
    } cases[] = {
        {"http://vesk.localhost/", L"Content-Type: text/html"},
        {"http://vesk.localhost/index.html", L"Content-Type: text/html"},
        {"http://vesk.localhost/index.html?offline=1&to=https%3A%2F%2Fx.example%2F#top",
         L"Content-Type: text/html"},
        {"http://vesk.localhost/logo.png", L"Content-Type: image/png"},
        {"http://vesk.localhost/logo.png?v=2", L"Content-Type: image/png"},
        {"http://VESK.localhost/%6Cogo.png", L"Content-Type: image/png"},
        {"http://vesk.localhost/no/such/page", L"Content-Type: text/html"},
        {"http://vesk.localhost:8080/logo.png", L"Content-Type: image/png"},
        {"https://vesk.localhost/", nullptr},
        {"http://other.localhost/", nullptr},
        {"http://vesk.localhost.example/", nullptr},
        {"not an address", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<win32::local_response> response = win32::local_page_response(c.address);
        if (c.headers == nullptr) {
            EXPECT_FALSE(response.has_value()) << c.address;
            continue;
        }
        ASSERT_TRUE(response.has_value()) << c.address;
        EXPECT_EQ(response->status, 200) << c.address;
        EXPECT_EQ(response->reason, L"OK") << c.address;
        EXPECT_EQ(response->headers, c.headers) << c.address;
    }
    // The bodies must be exactly what pages::serve gives for the same pages: the page starts with
    // <! and the logo with the eight-byte PNG signature.
    const auto page = win32::local_page_response("http://vesk.localhost/");
    const auto logo = win32::local_page_response("http://vesk.localhost/logo.png");
    ASSERT_TRUE(page && logo);
    EXPECT_EQ(page->body, pages::serve("/index.html").body);
    EXPECT_EQ(page->body.rfind("<!", 0), 0u);
    EXPECT_EQ(logo->body, pages::serve("/logo.png").body);
    EXPECT_EQ(logo->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(command_bridge, a_call_runs_only_under_the_grant_and_every_reply_carries_its_id) {
    const std::string local = "http://vesk.localhost";
    int runs = 0;
    // Counts its runs, so each case checks whether the bridge called it.
    const win32::page_operation_runner run = [&runs](std::string_view name, const json&) -> result<json> {
        ++runs;
        if (name == "window:title") return json("Kolvarine Vesk");
        return error{"not supported on this platform: " + std::string(name)};
    };
    const struct {
        const char* label;
        const char* page;
        const char* message;
        bool runs;
        const char* expected;  // the reply's value, or the start of its error
    } cases[] = {
        {"main", "http://vesk.localhost/index.html", R"({"id":1,"cmd":"window:title","args":{}})", true,
         R"("Kolvarine Vesk")"},
        {"main", "http://vesk.localhost/index.html?offline=1", R"({"id":"a","cmd":"window:title"})", true,
         R"("Kolvarine Vesk")"},
        {"main", "https://app.kolvarine.cl/dashboard", R"({"id":2,"cmd":"window:title"})", false,
         "not allowed: window:title from https://app.kolvarine.cl in the window \"main\""},
        {"ventana-1", "http://vesk.localhost/index.html", R"({"id":3,"cmd":"window:title"})", false,
         "not allowed: window:title from http://vesk.localhost in the window \"ventana-1\""},
        {"main", "http://vesk.localhost:81/", R"({"id":4,"cmd":"window:title"})", false, "not allowed"},
        {"main", "http://vesk.localhost/", R"({"id":5,"cmd":"window:set_size"})", false, "not allowed"},
        {"main", "http://vesk.localhost/", R"({"id":6,"cmd":"menus:create"})", true, "not supported"},
        {"main", "http://vesk.localhost/", R"({"id":7})", false, "a call needs"},
        {"main", "http://vesk.localhost/", R"("window:title")", false, "a call needs"},
        {"main", "http://vesk.localhost/", "{broken", false, "a call needs"},
    };
    for (const auto& c : cases) {
        runs = 0;
        const json reply =
            json::parse(win32::answer_page_message(c.label, c.page, local, c.message, run), nullptr, false);
        // Parsing without exceptions yields a discarded value on bad text, so is_object also
        // checks that the reply is valid JSON.
        ASSERT_TRUE(reply.is_object()) << c.message;
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.message;
        const json sent = json::parse(c.message, nullptr, false);
        // The reply must echo the id as sent, number or string, and carry null when the message
        // had none or was not an object.
        const json id = sent.is_object() && sent.contains("id") ? sent["id"] : json(nullptr);
        EXPECT_EQ(reply["id"], id) << c.message;
        // Success is compared on the value's JSON text; a failure only has to start with the
        // expected text, which rfind at position 0 tests.
        if (reply["ok"] == true) {
            EXPECT_EQ(reply["value"].dump(), c.expected) << c.message;
        } else {
            EXPECT_EQ(reply["error"].get<std::string>().rfind(c.expected, 0), 0u)
                << c.message << " -> " << reply.dump();
        }
    }
}

// run_shell_operation answers from the calling window in context unless args name one by label;
// the label lookup finds only this window, so any other label gets the no-window error.
TEST(command_bridge, operations_answer_from_the_calling_window_or_the_one_named) {
    win32::host_window_options options;
    options.label = "main";
    options.title = "Título";
    options.inner_size = shell::logical_size{900, 600};
    auto created = win32::host_window::create(options, {});
    ASSERT_TRUE(created.has_value());
    win32::host_window& window = **created;
    builtin_settings settings;
    settings.product_name = "Kolvarine Vesk";
    // The two functions list every window and find one by label; both see only this window.
    const win32::operation_context context{
        settings, window, [&] { return std::vector<win32::host_window*>{&window}; },
        [&](std::string_view label) { return label == "main" ? &window : nullptr; }};

    const auto title = win32::run_shell_operation(context, "window:title", json::object());
    ASSERT_TRUE(title.has_value());
    // The title holds an accented letter, which must come back unchanged in the JSON string.
    EXPECT_EQ(*title, json("Título"));
    const auto size = win32::run_shell_operation(context, "window:inner_size", json{{"label", "main"}});
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (json{{"width", 900}, {"height", 600}}));
    const auto missing =
        win32::run_shell_operation(context, "window:inner_size", json{{"label", "ventana-9"}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.err().message, "no window has the label \"ventana-9\"");
    const auto list = win32::run_shell_operation(context, "window:list", json::object());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, json::array({"main"}));
    // paths:join joins with a backslash: C:\a and b give C:\a\b.
    const auto joined = win32::run_shell_operation(context, "paths:join", json{{"paths", {"C:\\a", "b"}}});
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, json("C:\\a\\b"));
    const auto unsupported = win32::run_shell_operation(context, "tray:create", json::object());
    ASSERT_FALSE(unsupported.has_value());
    EXPECT_EQ(unsupported.err().message, "not supported on this platform: tray:create");
    window.destroy();
}

// Runs this thread's messages until done is set. done is checked only between messages, so the
// worker sets it and then posts WM_NULL to wake a GetMessageW that would otherwise keep waiting;
// the loop also ends on WM_QUIT or a GetMessageW error.
void pump_until(const std::atomic<bool>& done) {
    MSG message;
    while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// ui.call from another thread waits until the UI thread, while it dispatches messages, has run the
// task, and hands back the task's own status.
TEST(ui_thread, a_worker_call_runs_on_the_ui_thread_and_a_closed_queue_ends_waiting_calls) {
    win32::ui_thread ui;
    ASSERT_TRUE(ui.open().has_value());
    const DWORD ui_id = GetCurrentThreadId();
    std::atomic<bool> done{false};
    DWORD ran_on = 0;
    status outcome;
    std::thread worker([&] {
        // The task's error must come back unchanged in outcome, and ran_on records which thread
        // ran it.
        outcome = ui.call([&]() -> status {
            ran_on = GetCurrentThreadId();
            return error{"built elsewhere"};
        });
        done = true;
        PostThreadMessageW(ui_id, WM_NULL, 0, 0);
    });
    // This thread is the UI thread, and the worker's task runs here only while it dispatches
    // messages.
    pump_until(done);
    worker.join();
    EXPECT_EQ(ran_on, ui_id);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.err().message, "built elsewhere");

    // A task dropped unrun is still destroyed (a pop-up's deferral completes that way), and a call waiting
    // when the queue closes hears why.
    auto dropped = std::make_shared<int>(0);
    // The weak pointer expires only once the task's captured copy is destroyed, since the local
    // copy is reset right after posting.
    std::weak_ptr<int> watch = dropped;
    ASSERT_TRUE(ui.post([dropped] {}).has_value());
    // From here the queued task holds the only reference.
    dropped.reset();
    std::atomic<bool> waiting_done{false};
    status waiting;
    // late's call is queued and then blocks, waiting on a UI thread that no longer dispatches
    // messages.
    std::thread late([&] {
        waiting = ui.call([]() -> status { return {}; });
        waiting_done = true;
    });
    // The worker's task is queued once its post has reached this thread's queue; closing then drops it.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    // close drops both queued tasks unrun: the posted one's capture is freed, and the waiting call
    // is ended with an error.
    ui.close();
    late.join();
    EXPECT_TRUE(waiting_done);
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.err().message, "the window shell is closing");
    EXPECT_TRUE(watch.expired());
    // After close the queue accepts no more work.
    EXPECT_FALSE(ui.post([] {}).has_value());
}

// Asked inside an engine event, the opener only decides; the system's handler or file manager starts later
// from the queue. The queue is closed unrun here, so nothing is started.
TEST(system_opener, decides_at_once_and_leaves_the_system_work_to_the_ui_queue) {
    // A real temporary file for the reveal cases; its name holds ñ, and wide_to_utf8 turns the
    // whole path into the UTF-8 text that reveal takes.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring existing = std::wstring(folder) + L"vesk-opener-\u00f1.txt";
    // CREATE_ALWAYS creates or empties the file; only its existence matters, so the handle is
    // closed at once.
    const HANDLE file = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::string existing_text = wide_to_utf8(existing);

    const struct {
        const char* what;
        bool reveal;
        std::string text;
        const char* refusal;  // nullptr: accepted and queued
    } cases[] = {
        {"a web address", false, "https://elsewhere.example/a?b=1", nullptr},
        {"a mail address", false, "mailto:soporte@example.test", nullptr},
        {"a local path", false, "file:///C:/Windows/notepad.exe",
         "file: addresses are not handed to the system"},
        {"a drive letter", false, "c:\\Windows\\notepad.exe",
         "a one-letter scheme is a drive letter to the system"},
        {"no scheme", false, "notepad.exe", "not an address with a scheme"},
        {"a downloaded file", true, existing_text, nullptr},
        {"a file gone before its end", true, existing_text + ".gone", "path doesn't exist"},
    };
    // Each case gets its own UI thread, so a message left by one case cannot show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win32::ui_thread ui;
        ASSERT_TRUE(ui.open().has_value());
        win32::system_opener opener(ui);
        // reveal takes a file path and open an address; both only decide here and queue any system
        // work.
        const status outcome = c.reveal ? opener.reveal(c.text) : opener.open(c.text);
        MSG queued;
        // PM_NOREMOVE looks at the UI window's queue without taking or running anything, so an
        // accepted request stays queued until ui.close drops it.
        const bool posted = PeekMessageW(&queued, ui.window(), 0, 0, PM_NOREMOVE) != FALSE;
        // Accepted means a successful status and a queued message together; a refusal must leave
        // the queue empty, so the decision is made before anything is posted.
        if (c.refusal == nullptr) {
            EXPECT_TRUE(outcome.has_value());
            EXPECT_TRUE(posted);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.err().message, c.refusal);
            EXPECT_FALSE(posted);
        }
        ui.close();
    }
    DeleteFileW(existing.c_str());
}

// The cases expect true only when the level moves from none, local access or unknown to internet
// or constrained internet access; the first reading with no earlier level, staying at internet
// access, dropping from it and none to local access all give false.
TEST(connectivity, only_a_return_to_internet_access_counts) {
    using level = win32::connectivity_level;
    const struct {
        std::optional<level> before;
        level now;
        bool regained;
    } cases[] = {
        {std::nullopt, level::internet_access, false},  // the state at the start of the watch
        {level::none, level::internet_access, true},
        {level::local_access, level::internet_access, true},
        {level::unknown, level::constrained_internet_access, true},
        {level::internet_access, level::internet_access, false},
        {level::internet_access, level::constrained_internet_access, false},
        {level::internet_access, level::none, false},
        {level::none, level::local_access, false},
    };
    for (const auto& c : cases) {
        // The message prints each level as its number, with -1 for a missing earlier level.
        EXPECT_EQ(win32::connectivity_regained(c.before, c.now), c.regained)
            << (c.before ? static_cast<int>(*c.before) : -1) << " -> " << static_cast<int>(c.now);
    }
}

}  // namespace
}  // namespace vesk::test
