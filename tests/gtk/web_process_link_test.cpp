// The program's end of the web process link, over a real D-Bus connection in this process: only a client that
// presents the run's secret first gets anything done, and a verdict the client could no longer take is not
// given.
#include "shell_gtk/web_process_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell_gtk/web_process_protocol.h"

namespace vesk::shell_gtk {
namespace {

namespace protocol = web_process_protocol;

bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

// One asynchronous call (the link answers on this thread's loop): its answer, or nothing when it failed.
std::optional<GVariant*> call(GDBusConnection* connection, const char* method, GVariant* parameters) {
    struct outcome {
        bool done = false;
        GVariant* answer = nullptr;
    } result;
    g_dbus_connection_call(
        connection, nullptr, protocol::object_path, protocol::interface_name, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<outcome*>(data);
            out->answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, nullptr);
            out->done = true;
        },
        &result);
    EXPECT_TRUE(spin_until([&] { return result.done; }));
    if (result.answer == nullptr) return std::nullopt;
    return result.answer;
}

// Connects as a web process would, without blocking the loop the link answers on.
GDBusConnection* connect_to(const std::string& address) {
    struct outcome {
        bool done = false;
        GDBusConnection* connection = nullptr;
    } result;
    g_dbus_connection_new_for_address(
        address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr,
        [](GObject*, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<outcome*>(data);
            out->connection = g_dbus_connection_new_for_address_finish(async, nullptr);
            out->done = true;
        },
        &result);
    EXPECT_TRUE(spin_until([&] { return result.done; }));
    return result.connection;
}

GVariant* judge(const std::string& address, std::chrono::milliseconds left) {
    return g_variant_new("(tsx)", std::uint64_t{1}, address.c_str(),
                         g_get_monotonic_time() + static_cast<gint64>(left.count()) * 1000);
}

TEST(web_process_link, only_a_client_that_presents_the_secret_first_gets_anything_done) {
    std::vector<std::string> judged;
    result<std::unique_ptr<web_process_link>> started =
        web_process_link::start({[&](std::uint64_t, const std::string& address) {
            judged.push_back(address);
            return true;
        }});
    ASSERT_TRUE(started);
    web_process_link& link = **started;
    ASSERT_EQ(link.secret().size(), 64u);

    struct client_case {
        const char* what;
        std::optional<std::string> secret;  // presented with Attach first; none: the first call judges
        bool admitted;
    };
    const std::string wrong(64, '0');
    const client_case cases[] = {
        {"no secret", std::nullopt, false},
        {"a wrong secret", wrong, false},
        {"the secret cut short", link.secret().substr(0, 32), false},
        {"the secret", link.secret(), true},
    };
    for (const client_case& c : cases) {
        judged.clear();
        GDBusConnection* client = connect_to(link.address());
        ASSERT_NE(client, nullptr) << c.what;
        if (c.secret) {
            std::optional<GVariant*> attached =
                call(client, "Attach", g_variant_new("(s)", c.secret->c_str()));
            EXPECT_EQ(attached.has_value(), c.admitted) << c.what;
            if (attached) g_variant_unref(*attached);
        }
        std::optional<GVariant*> verdict =
            call(client, "JudgeNavigation", judge("https://example.org/", std::chrono::seconds(5)));
        EXPECT_EQ(verdict.has_value(), c.admitted) << c.what;
        EXPECT_EQ(judged.size(), c.admitted ? 1u : 0u) << c.what;
        if (verdict) g_variant_unref(*verdict);
        if (!c.admitted) {
            EXPECT_TRUE(spin_until([&] { return g_dbus_connection_is_closed(client) != FALSE; }))
                << c.what << ": the connection stays open";
        } else {
            // A verdict the client will have given up on before it could arrive is not given.
            std::optional<GVariant*> late = call(
                client, "JudgeNavigation", judge("https://example.org/late", std::chrono::milliseconds(100)));
            EXPECT_FALSE(late.has_value());
            EXPECT_EQ(judged.size(), 1u) << "a late verdict was judged";
        }
        g_object_unref(client);
    }
    EXPECT_TRUE(link.attached());
}

}  // namespace
}  // namespace vesk::shell_gtk
