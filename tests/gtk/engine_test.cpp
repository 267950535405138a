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
#include <vector>

#include "engine/com_callback.h"
#include "engine/wide_string.h"
#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {
namespace {

constexpr const char* frames_page = R"(<!doctype html><iframe src="/frame-first"></iframe>
<script>
onload = () => {
  document.querySelector('iframe').src = '/frame-next';
  setTimeout(() => { location.href = '/top-next'; }, 300);
};
</script>)";

void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(path);
    if (std::string(path) == "/hang") {
        soup_server_message_pause(message);  // accepts and never answers
        return;
    }
    const std::string body =
        std::string(path) == "/main" ? frames_page : "<!doctype html><p>" + std::string(path);
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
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
        const std::string script =
            "return JSON.stringify(await window.webkit.messageHandlers.vesk.postMessage({cmd: '" + operation +
            "', args: {}}));";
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
    settings.on_navigation = [&](const url::url_record& address) {
        judged.push_back(url::serialize(address));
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

}  // namespace
}  // namespace vesk::shell_gtk
