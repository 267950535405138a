// The shell with real WebKitGTK windows (under Xvfb) against an HTTP server in this process.

// Before GLib, whose TRUE and FALSE macros the engine header must not meet.
#include "shell_gtk/engine_header.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_process_protocol.h"
#include "shell_gtk/web_window.h"
#include "windows/last_navigation_address.h"

namespace vesk::shell_gtk {
namespace {

constexpr const char* frames_page = R"(<!doctype html><iframe src="/frame-first"></iframe>
<script>
onload = () => {
  document.querySelector('iframe').src = '/frame-next';
  setTimeout(() => { location.href = '/top-next'; }, 300);
};
</script>)";

// The test server answers on 127.0.0.1; "localhost" on the same port is another site, standing in for a
// third party. {other} becomes http://localhost:<port>.
//
// The page embeds an in-app card frame whose form posts to the other site at once, and a third-party frame
// filling the top-left corner: a click there follows a link inside the frame, asks to read the clipboard and,
// with the user's gesture, sends the whole page to the other site once the link's request has left (a new
// top-level load stops the frames' pending ones).
constexpr const char* embedding_page = R"(<!doctype html><body style="margin:0">
<iframe src="{other}/third-party" allow="clipboard-read"
  style="border:0;width:300px;height:200px;display:block"></iframe>
<iframe src="/card"></iframe></body>)";
constexpr const char* card_page = R"(<!doctype html><form method="post" action="{other}/bank"><input name="n"
value="4111"></form><script>document.forms[0].submit();</script>)";
constexpr const char* third_party_page = R"(<!doctype html><body style="margin:0">
<a id="inside" href="/frame-clicked" style="display:block;width:300px;height:200px">inside</a>
<script>
document.getElementById('inside').addEventListener('click', () => {
  navigator.clipboard.readText().then(
    () => { new Image().src = '/clipboard-granted'; }, () => { new Image().src = '/clipboard-denied'; });
  setTimeout(() => { top.location = '{other}/foreign-top'; }, 300);
});
</script>)";

// Camera requests from the page itself, from a frame of the same site, and from a third-party frame; each
// reports its outcome as a request for /camera-<who>-<granted|denied>.
constexpr const char* camera_script = R"(<script>
navigator.mediaDevices.getUserMedia({video: true}).then(
  () => { new Image().src = '/camera-{who}-granted'; }, () => { new Image().src = '/camera-{who}-denied'; });
</script>)";

// Counts its timer's runs, so a test sees whether the page still runs.
constexpr const char* ticking_page =
    "<!doctype html><script>window.ticks = 0; setInterval(() => { window.ticks += 1; }, 50);</script>";

std::string filled(std::string text, const std::string& field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
    return text;
}

std::string other_site;  // http://localhost:<port>

std::string page_for(const std::string& path) {
    const std::string camera_frame = R"(<iframe allow="camera" src="{src}"></iframe>)";
    if (path == "/main") return frames_page;
    if (path == "/ticking") return ticking_page;
    if (path == "/script-away")
        return "<script>location.href = '" + other_site + "/foreign-script';</script>";
    if (path == "/embedding") return filled(embedding_page, "{other}", other_site);
    if (path == "/card") return filled(card_page, "{other}", other_site);
    if (path == "/third-party") return filled(third_party_page, "{other}", other_site);
    if (path == "/camera-own-frame") return filled(camera_frame, "{src}", "/camera-frame");
    if (path == "/camera-third-party") return filled(camera_frame, "{src}", other_site + "/camera-frame");
    if (path == "/camera-third-party-posting")
        return filled(camera_frame, "{src}", other_site + "/camera-frame-posting");
    if (path == "/camera-frame" || path == "/camera-page") {
        return filled(camera_script, "{who}", path == "/camera-page" ? "page" : "frame");
    }
    // A widget that talks to the page holding it before it asks: the page, which has run no script, gets its
    // script context only then.
    if (path == "/camera-frame-posting")
        return "<script>parent.postMessage('ready', '*');</script>" + filled(camera_script, "{who}", "frame");
    return "<!doctype html><p>" + path;
}

// Answers to /frame-clicked, held until the test has seen the clicked frame's clipboard outcome and its move
// of the page judged.
std::vector<SoupServerMessage*> held_frame_clicks;

void release_frame_clicks() {
    for (SoupServerMessage* held : held_frame_clicks)
        soup_server_message_unpause(held);
    held_frame_clicks.clear();
}

void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(path);
    if (std::string(path) == "/hang") {
        soup_server_message_pause(message);  // accepts and never answers
        return;
    }
    if (std::string(path) == "/redirect-out") {
        soup_server_message_set_redirect(message, 302, (other_site + "/foreign-redirected").c_str());
        return;
    }
    const std::string body = page_for(path);
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    if (std::string(path) == "/frame-clicked") {
        // The clicked frame keeps its document until its clipboard request has reported and its timer has
        // moved the page, however slow the machine (a fixed delay, or a release at the report, lost the
        // move).
        soup_server_message_pause(message);
        held_frame_clicks.push_back(message);
    }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool mentions(const std::vector<std::string>& list, const std::string& part) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return item.find(part) != std::string::npos; });
}

bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(tick);
    return reached;
}

struct completion {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
};

class engine_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shell_ = new gtk_shell(builtin_settings{}, shell::builder{});
        ASSERT_TRUE(shell_->initialize());
        // The shell ends when its last window closes: one window stays open for the whole suite.
        ASSERT_TRUE(shell_->build_window(local_window("anchor")));
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server_, nullptr, serve, &requests_, nullptr);
        ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
        GSList* uris = soup_server_get_uris(server_);
        gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        base_ = text;
        if (!base_.empty() && base_.back() == '/') base_.pop_back();
        g_free(text);
        other_site = "http://localhost:" + base_.substr(base_.rfind(':') + 1);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    static shell::window_settings local_window(std::string label) {
        shell::window_settings settings;
        settings.label = std::move(label);
        settings.title = "prueba";
        settings.inner_size = shell::logical_size{640, 480};
        return settings;
    }

    // Opens a window on the local page and, once its engine is ready, registers a NavigationCompleted
    // recorder and navigates to `address`.
    web_window& open(shell::window_settings settings, const std::string& address,
                     std::vector<completion>* completions = nullptr) {
        const std::string label = settings.label;
        EXPECT_TRUE(shell_->build_window(std::move(settings)));
        web_window& window = *shell_->find(label);
        bool ran = false;
        EXPECT_TRUE(shell_->run_with_engine(
            label, [&, completions](ICoreWebView2Controller* controller, ICoreWebView2Environment*) {
                com_ptr<ICoreWebView2> core;
                ASSERT_EQ(controller->get_CoreWebView2(core.put()), S_OK);
                if (completions != nullptr) {
                    auto recorder = make_com_callback<ICoreWebView2NavigationCompletedEventHandler>(
                        [completions](ICoreWebView2*,
                                      ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                            BOOL success = 0;
                            COREWEBVIEW2_WEB_ERROR_STATUS status{};
                            args->get_IsSuccess(&success);
                            args->get_WebErrorStatus(&status);
                            completions->push_back({success != 0, status});
                            return S_OK;
                        });
                    EventRegistrationToken token{};
                    ASSERT_EQ(core->add_NavigationCompleted(recorder.get(), &token), S_OK);
                }
                if (!address.empty()) {
                    ASSERT_EQ(core->Navigate(utf8_to_wide(address).c_str()), S_OK);
                }
                ran = true;
            }));
        EXPECT_TRUE(spin_until([&] { return ran; })) << "the engine step never ran";
        return window;
    }

    static void close(web_window& window) { gtk_widget_destroy(GTK_WIDGET(window.gtk_window())); }

    // Calls the command bridge from the window's page: the answer as JSON, or "error: <message>".
    static std::string bridge_call(web_window& window, const std::string& operation) {
        return run_in_page(
            window, "return JSON.stringify(await window.webkit.messageHandlers.vesk.postMessage({cmd: '" +
                        operation + "', args: {}}));");
    }

    // Runs the body of an async function in the window's page: its result as text, or "error: <message>".
    static std::string run_in_page(web_window& window, const std::string& script) {
        std::string answer;
        bool done = false;
        struct call {
            std::string* answer;
            bool* done;
        } state{&answer, &done};
        webkit_web_view_call_async_javascript_function(
            window.view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* outcome, gpointer data) {
                auto* out = static_cast<call*>(data);
                GError* failure = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                                        outcome, &failure);
                if (value != nullptr) {
                    gchar* text = jsc_value_to_string(value);
                    *out->answer = text;
                    g_free(text);
                    g_object_unref(value);
                } else {
                    *out->answer = std::string("error: ") + failure->message;
                    g_error_free(failure);
                }
                *out->done = true;
            },
            &state);
        spin_until([&] { return done; });
        return answer;
    }

    static inline gtk_shell* shell_ = nullptr;
    static inline SoupServer* server_ = nullptr;
    static inline std::string base_;
    static inline std::vector<std::string> requests_;
};

TEST_F(engine_test, the_navigation_hook_sees_top_level_navigations_and_never_a_frame) {
    std::vector<std::string> judged;
    shell::window_settings settings = local_window("frames");
    settings.on_navigation = [&](std::string_view address) {
        judged.emplace_back(address);
        return shell::navigation_answer::allow;
    };
    web_window& window = open(std::move(settings), base_ + "/main");
    ASSERT_TRUE(spin_until([&] {
        return std::find(judged.begin(), judged.end(), base_ + "/top-next") != judged.end();
    })) << "the page's own navigation was never judged";
    EXPECT_NE(std::find(requests_.begin(), requests_.end(), "/frame-next"), requests_.end()) << "frames load";
    for (const std::string& address : judged) {
        EXPECT_EQ(address.find("/frame-"), std::string::npos)
            << "a frame's navigation was judged: " << address;
    }
    EXPECT_NE(std::find(judged.begin(), judged.end(), base_ + "/main"), judged.end());
    close(window);
}

TEST_F(engine_test, a_server_that_never_answers_ends_in_a_time_out) {
    std::vector<completion> completions;
    shell::window_settings settings = local_window("hang");
    const std::string label = settings.label;
    web_window& window = open(std::move(settings), "", &completions);
    window.set_response_timeout(500);
    window.navigate(base_ + "/hang");
    ASSERT_TRUE(spin_until([&] { return !completions.empty() && !completions.back().success; }));
    EXPECT_EQ(completions.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT);
    close(window);
}

TEST_F(engine_test, a_refused_connection_cannot_connect) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);  // nothing listens there any more
    std::vector<completion> completions;
    web_window& window =
        open(local_window("refused"), "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
             &completions);
    ASSERT_TRUE(spin_until([&] { return !completions.empty() && !completions.back().success; }));
    EXPECT_EQ(completions.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    close(window);
}

TEST_F(engine_test, the_command_bridge_answers_the_local_page_of_the_main_window_only) {
    web_window& main = open(local_window("main"), "");
    const std::string size = bridge_call(main, "window:inner_size");
    EXPECT_NE(size.find("\"width\":640"), std::string::npos) << size;
    EXPECT_NE(bridge_call(main, "window:set_size").find("not allowed"), std::string::npos);

    web_window& secondary = open(local_window("ventana-1"), "");
    EXPECT_NE(bridge_call(secondary, "window:inner_size").find("not allowed"), std::string::npos);

    main.navigate(base_ + "/remote");
    ASSERT_TRUE(spin_until([&] { return main.committed_address() == base_ + "/remote"; }));
    EXPECT_NE(bridge_call(main, "window:title").find("not allowed"), std::string::npos)
        << "a remote page in main";
    close(secondary);
    close(main);
}

// The program's policy in miniature: this server's own site is in-app, the other site is foreign.
shell::navigation_hook judge_other_site_foreign(std::vector<std::string>& judged) {
    return [&judged](std::string_view address) {
        judged.emplace_back(address);
        return judged.back().starts_with(other_site) ? shell::navigation_answer::cancel
                                                     : shell::navigation_answer::allow;
    };
}

// Grants every permission asked about for an address of this server's own site; records who was asked about.
shell::engine_step grant_own_site(std::string own_site, std::vector<std::string>& asked) {
    return [own_site, &asked](ICoreWebView2Controller* controller, ICoreWebView2Environment*) {
        com_ptr<ICoreWebView2> core;
        ASSERT_EQ(controller->get_CoreWebView2(core.put()), S_OK);
        auto handler = make_com_callback<ICoreWebView2PermissionRequestedEventHandler>(
            [own_site, &asked](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                asked.push_back(wide_to_utf8(uri));
                CoTaskMemFree(uri);
                if (asked.back().starts_with(own_site)) args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
                return S_OK;
            });
        EventRegistrationToken token{};
        ASSERT_EQ(core->add_PermissionRequested(handler.get(), &token), S_OK);
    };
}

// A real click of the X server's pointer (a user's gesture for the page), at a point of the window's content.
void click(web_window& window, int x, int y) {
    gint left = 0;
    gint top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window.view())), &left, &top);
    const std::string at_x = std::to_string(left + x);
    const std::string at_y = std::to_string(top + y);
    const char* command[] = {"xdotool",    "mousemove", "--sync", at_x.c_str(),
                             at_y.c_str(), "click",     "1",      nullptr};
    gint status = 0;
    EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(command), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                             nullptr, nullptr, nullptr, &status, nullptr));
    EXPECT_EQ(status, 0) << "xdotool";
}

// Closes the window when the test ends, also when an assertion ends it early: the window's hooks refer to
// the test's own records.
struct closed_at_end {
    web_window& window;
    ~closed_at_end() { gtk_widget_destroy(GTK_WIDGET(window.gtk_window())); }
};

TEST_F(engine_test, frames_navigate_unjudged_and_every_top_level_navigation_is_judged_before_it_is_sent) {
    std::vector<std::string> judged;
    std::vector<std::string> asked;
    shell::window_settings settings = local_window("embedding");
    settings.on_navigation = judge_other_site_foreign(judged);
    web_window& window = open(std::move(settings), "");
    const closed_at_end closer{window};
    ASSERT_TRUE(shell_->run_with_engine("embedding", grant_own_site(base_, asked)));
    window.navigate(base_ + "/embedding");
    ASSERT_TRUE(spin_until([&] {
        return contains(requests_, "/bank") && contains(requests_, "/third-party");
    })) << "the card frame's payment post and the third-party frame load inside the page";

    // A user's click inside the third-party frame: the link loads in the frame, the page's own move to the
    // other site is judged and never sent. The frame may still be laying out: the click is repeated.
    for (int attempt = 0; attempt < 20 && !contains(requests_, "/frame-clicked"); ++attempt) {
        click(window, 50, 50);
        spin_until([&] { return contains(requests_, "/frame-clicked"); }, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(contains(requests_, "/frame-clicked")) << "the click inside the frame";
    ASSERT_TRUE(spin_until([&] { return contains(judged, other_site + "/foreign-top"); }))
        << "the frame's move of the whole page was never judged";
    ASSERT_TRUE(spin_until([&] { return mentions(requests_, "/clipboard-"); }));
    release_frame_clicks();
    EXPECT_TRUE(contains(requests_, "/clipboard-denied")) << "a third-party frame read the clipboard";
    EXPECT_TRUE(mentions(asked, "localhost")) << "the permission was never asked about the third-party frame";

    // A script and a server redirect taking the page to the other site, and an address the program cannot
    // read: each is refused before its request leaves, and the page stays.
    const std::string unreadable = "http://xn--a.localhost" + base_.substr(base_.rfind(':')) + "/unreadable";
    window.navigate(base_ + "/script-away");
    ASSERT_TRUE(spin_until([&] { return contains(judged, other_site + "/foreign-script"); }));
    window.navigate(base_ + "/redirect-out");
    ASSERT_TRUE(spin_until([&] { return contains(judged, other_site + "/foreign-redirected"); }));
    window.navigate(unreadable);
    window.navigate(base_ + "/after");
    ASSERT_TRUE(spin_until([&] { return window.committed_address() == base_ + "/after"; }));

    for (const char* unsent : {"/foreign-top", "/foreign-script", "/foreign-redirected", "/unreadable"}) {
        EXPECT_FALSE(contains(requests_, unsent)) << unsent << " reached the server";
    }
    for (const char* frame_load : {"/third-party", "/card", "/bank", "/frame-clicked"}) {
        EXPECT_FALSE(mentions(judged, frame_load)) << "a frame's navigation was judged: " << frame_load;
    }
}

TEST_F(engine_test, a_permission_is_granted_only_when_every_frame_that_could_ask_would_get_it) {
    struct camera_case {
        const char* page;
        const char* outcome;
        bool third_party_asked;  // the program's answer was asked for the third-party frame too
    };
    const camera_case cases[] = {
        {"/camera-page", "/camera-page-granted", false},
        {"/camera-own-frame", "/camera-frame-granted", false},
        {"/camera-third-party", "/camera-frame-denied", true},
        {"/camera-third-party-posting", "/camera-frame-denied", true},
    };
    for (const camera_case& c : cases) {
        std::vector<std::string> asked;
        requests_.clear();
        web_window& window = open(local_window("camera"), "");
        const closed_at_end closer{window};
        WebKitSettings* settings = webkit_web_view_get_settings(window.view());
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        ASSERT_TRUE(shell_->run_with_engine("camera", grant_own_site(base_, asked)));
        window.navigate(base_ + c.page);
        EXPECT_TRUE(spin_until([&] {
            return mentions(requests_, "-granted") || mentions(requests_, "-denied");
        })) << c.page;
        EXPECT_TRUE(contains(requests_, c.outcome))
            << c.page << " asked about: " << testing::PrintToString(asked)
            << ", requests: " << testing::PrintToString(requests_);
        EXPECT_EQ(mentions(asked, "localhost"), c.third_party_asked) << c.page;
    }
}

TEST_F(engine_test, a_window_out_of_sight_past_the_delay_lowers_its_engine_and_its_page_keeps_running) {
    constexpr auto low = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW;
    constexpr auto normal = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    web_window& window = open(local_window("background"), base_ + "/ticking");
    ASSERT_TRUE(spin_until([&] { return window.committed_address() == base_ + "/ticking"; }));
    const auto ticks = [&] { return std::stoi(run_in_page(window, "return String(window.ticks);")); };
    ASSERT_TRUE(spin_until([&] { return ticks() > 0; }));
    window.background_memory().set_delay(std::chrono::milliseconds(300));
    GtkWidget* widget = GTK_WIDGET(window.gtk_window());

    // Hidden and shown again within the delay: the engine never hears of it.
    gtk_widget_hide(widget);
    gtk_widget_show(widget);
    spin_until([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(window.engine().memory_level(), normal);

    gtk_widget_hide(widget);
    ASSERT_TRUE(spin_until([&] { return window.engine().memory_level() == low; }, std::chrono::seconds(10)));
    // Lowered, the page is not suspended: its timer goes on.
    const int before = ticks();
    EXPECT_TRUE(spin_until([&] { return ticks() > before; }, std::chrono::seconds(10)));

    gtk_widget_show(widget);
    EXPECT_EQ(window.engine().memory_level(), normal);
    close(window);
}

TEST_F(engine_test, a_verdict_that_cannot_come_in_time_fails_the_load_visibly_and_a_retry_asks_again) {
    std::vector<std::string> judged;
    std::vector<completion> completions;
    bool stalled = false;
    shell::window_settings settings = local_window("stalled");
    // The program stalls (its UI thread busy) while it judges the first request for /stalled, past the web
    // process's wait.
    settings.on_navigation = [&](std::string_view address) {
        judged.emplace_back(address);
        if (judged.back() == base_ + "/stalled" && !stalled) {
            stalled = true;
            g_usleep((web_process_protocol::verdict_wait_ms + 1000) * 1000);
        }
        return shell::navigation_answer::allow;
    };
    // Opened on the test server's own site first, so that the stalled load needs no new web process.
    web_window& window = open(std::move(settings), base_ + "/start", &completions);
    const closed_at_end closer{window};
    ASSERT_TRUE(spin_until([&] { return !completions.empty(); }));
    ASSERT_EQ(window.committed_address(), base_ + "/start");

    // The request got no verdict in time: it fails as a load the program could not make, never sent, with
    // the address it was for (the offline page's retry goes there).
    completions.clear();
    window.navigate(base_ + "/stalled");
    ASSERT_TRUE(spin_until([&] { return !completions.empty(); }, std::chrono::seconds(40)));
    EXPECT_FALSE(completions.back().success);
    EXPECT_EQ(completions.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR);
    EXPECT_EQ(last_navigation(), base_ + "/stalled");
    EXPECT_FALSE(contains(requests_, "/stalled")) << "a request without a verdict was sent";
    EXPECT_EQ(window.committed_address(), base_ + "/start");

    // Asked again (the offline page's retry), the load is judged and made.
    window.navigate(base_ + "/stalled");
    ASSERT_TRUE(spin_until([&] { return window.committed_address() == base_ + "/stalled"; }));
    EXPECT_EQ(std::count(judged.begin(), judged.end(), base_ + "/stalled"), 2);

    // The program's side of the link drops every connection: the next load connects again and is judged.
    shell_->web_processes()->drop_connections();
    window.navigate(base_ + "/after-drop");
    ASSERT_TRUE(spin_until([&] { return window.committed_address() == base_ + "/after-drop"; }));
    EXPECT_TRUE(contains(judged, base_ + "/after-drop"));
    EXPECT_TRUE(contains(requests_, "/after-drop"));
}

TEST_F(engine_test, a_window_hidden_while_its_loading_page_waits_to_paint_stops_waiting) {
    shell::window_settings settings = local_window("hidden");
    ASSERT_TRUE(shell_->build_window(std::move(settings)));
    web_window& window = *shell_->find("hidden");
    const closed_at_end closer{window};
    // Hidden as soon as the loading page has loaded, once the wait for its paint has begun: a hidden window
    // never paints, so only its hiding can end the wait before the deadline.
    g_signal_connect(window.view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             gtk_widget_hide(gtk_widget_get_toplevel(GTK_WIDGET(view)));
                     }),
                     nullptr);
    bool ran = false;
    ASSERT_TRUE(shell_->run_with_engine(
        "hidden", [&](ICoreWebView2Controller*, ICoreWebView2Environment*) { ran = true; }));
    EXPECT_TRUE(spin_until([&] { return ran; }, std::chrono::milliseconds(first_paint_deadline_ms / 2)))
        << "the engine step waited for a paint that cannot come";
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window.gtk_window())));
}

}  // namespace
}  // namespace vesk::shell_gtk
