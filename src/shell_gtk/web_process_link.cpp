/*
 * Runs the program's D-Bus server for web processes and keeps one peer record per connection.
 * start makes a 64-character hexadecimal secret, parses the protocol's interface description and
 * listens on a same-user socket; each new connection gets the interface registered and an
 * admission timer. A connection's first call must be Attach with the secret, or the connection is
 * closed; after that, JudgeNavigation calls reach calls_.judge_navigation unless they arrive too
 * close to the caller's deadline. A closed connection ends in forget, which releases everything
 * its peer record holds.
 */
#include "shell_gtk/web_process_link.h"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "shell_gtk/web_process_protocol.h"

namespace vesk::shell_gtk {
namespace {

namespace protocol = web_process_protocol;

// 256 bits from the kernel's generator, as hexadecimal text.
result<std::string> fresh_secret() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, so it is called again for the rest; a negative
    // return fails the whole secret.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) return error{"no random bytes for the web process link's secret"};
        filled += static_cast<std::size_t>(got);
    }
    std::string text;
    for (unsigned char byte : bytes) {
        char pair[3];
        // Two lowercase hex digits per byte plus the terminator fit in pair, so 32 bytes give 64
        // characters.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Compares every byte whatever the first difference, so the time taken tells nothing of the secret.
bool same_secret(std::string_view presented, std::string_view expected) {
    // Only the length can end the comparison early; a secret made by fresh_secret is always 64
    // characters.
    if (presented.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace

result<std::unique_ptr<web_process_link>> web_process_link::start(web_process_calls calls) {
    std::unique_ptr<web_process_link> link(new web_process_link(std::move(calls)));
    result<std::string> secret = fresh_secret();
    if (!secret) return error{"the web process link cannot start: " + secret.err().message};
    link->secret_ = std::move(*secret);
    GError* failure = nullptr;
    link->interface_ = g_dbus_node_info_new_for_xml(protocol::introspection, &failure);
    if (link->interface_ != nullptr) {
        gchar* guid = g_dbus_generate_guid();
        // An abstract socket: any local process could reach it, so the server accepts only this user's, and
        // of those only the ones that know the secret.
        const std::string listen = std::string("unix:tmpdir=") + g_get_tmp_dir();
        link->server_ =
            g_dbus_server_new_sync(listen.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER, guid,
                                   nullptr, nullptr, &failure);
        g_free(guid);
    }
    // failure is set by whichever step failed: if the description did not parse, no server was
    // tried and server_ stays null.
    if (failure != nullptr) {
        std::string message = failure->message;
        g_error_free(failure);
        return error{"the web process link cannot start: " + message};
    }
    // The raw pointer stays valid for the handler because the destructor disconnects every handler
    // whose data is this before releasing the server.
    g_signal_connect(link->server_, "new-connection", G_CALLBACK(on_new_connection), link.get());
    g_dbus_server_start(link->server_);
    return link;
}

web_process_link::~web_process_link() {
    for (const peer& each : peers_) {
        if (each.admission_deadline != 0) g_source_remove(each.admission_deadline);
        g_signal_handlers_disconnect_by_data(each.connection, this);
        g_dbus_connection_unregister_object(each.connection, each.registration);
        g_object_unref(each.connection);
    }
    if (server_ != nullptr) {
        g_dbus_server_stop(server_);
        g_signal_handlers_disconnect_by_data(server_, this);
        g_object_unref(server_);
    }
    if (interface_ != nullptr) g_dbus_node_info_unref(interface_);
}

std::string web_process_link::address() const {
    return g_dbus_server_get_client_address(server_);
}

void web_process_link::drop_connections() {
    // References are taken first because forget unreferences each connection and erases from
    // peers_, which must not change under the loop.
    std::vector<GDBusConnection*> open;
    for (const peer& each : peers_)
        open.push_back(G_DBUS_CONNECTION(g_object_ref(each.connection)));
    for (GDBusConnection* connection : open) {
        forget(connection);
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
    }
}

// The returned pointer points into peers_ and holds only until the next push_back or erase.
web_process_link::peer* web_process_link::find(GDBusConnection* connection) {
    for (peer& each : peers_) {
        if (each.connection == connection) return &each;
    }
    return nullptr;
}

void web_process_link::forget(GDBusConnection* connection) {
    std::erase_if(peers_, [&](const peer& each) {
        if (each.connection != connection) return false;
        if (each.admission_deadline != 0) g_source_remove(each.admission_deadline);
        g_signal_handlers_disconnect_by_data(connection, this);
        g_dbus_connection_unregister_object(connection, each.registration);
        g_object_unref(connection);
        return true;
    });
}

gboolean web_process_link::on_new_connection(GDBusServer*, GDBusConnection* connection, gpointer data) {
    auto* self = static_cast<web_process_link*>(data);
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    const guint registration = g_dbus_connection_register_object(
        connection, protocol::object_path, self->interface_->interfaces[0], &vtable, self, nullptr, nullptr);
    // With no object registered the connection cannot be served, so returning FALSE leaves it
    // unclaimed by this handler.
    if (registration == 0) return FALSE;
    // Kept until its web process ends; one that has not presented the secret in time is closed.
    self->peers_.push_back({G_DBUS_CONNECTION(g_object_ref(connection)), registration, false, 0});
    // The timer carries the connection rather than the peer, since peers_ may move its elements;
    // verdict_wait_ms is its length in milliseconds.
    self->peers_.back().admission_deadline =
        g_timeout_add(protocol::verdict_wait_ms, on_admission_deadline, connection);
    g_signal_connect(connection, "closed", G_CALLBACK(on_closed), self);
    return TRUE;
}

gboolean web_process_link::on_admission_deadline(gpointer data) {
    auto* connection = static_cast<GDBusConnection*>(data);
    // The peer (and with it this timer) is forgotten when the connection reports itself closed.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    // The source stays armed until forget removes it by the id stored in the peer.
    return G_SOURCE_CONTINUE;
}

void web_process_link::on_closed(GDBusConnection* connection, gboolean, GError*, gpointer data) {
    static_cast<web_process_link*>(data)->forget(connection);
}

void web_process_link::on_method_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<web_process_link*>(data);
    peer* caller = self->find(connection);
    const std::string_view name = method;
    // A connection not yet admitted gets one chance: an Attach carrying the right secret admits
    // it, and any other call, or a call from an unknown connection, closes it.
    if (caller == nullptr || !caller->admitted) {
        const gchar* secret = nullptr;
        if (caller != nullptr && name == "Attach") g_variant_get(parameters, "(&s)", &secret);
        if (secret == nullptr || !same_secret(secret, self->secret_)) {
            // Not one of the program's web processes: no answer at all, and no more calls.
            g_object_unref(invocation);
            g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
            return;
        }
        caller->admitted = true;
        // The timer is cancelled and its id cleared so forget does not remove a source that no
        // longer exists.
        if (caller->admission_deadline != 0) g_source_remove(caller->admission_deadline);
        caller->admission_deadline = 0;
        // attached_ is never reset, so it reports that some web process has attached at any point
        // in this run.
        self->attached_ = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "JudgeNavigation") {
        guint64 page = 0;
        const gchar* address = nullptr;
        gint64 given_up_at = 0;
        g_variant_get(parameters, "(t&sx)", &page, &address, &given_up_at);
        // A verdict the web process can no longer take is not given: its request has already failed, and
        // acting on it now (handing the address to the system) would surprise a user who has moved on.
        if (g_get_monotonic_time() + protocol::verdict_reply_margin_us >= given_up_at) {
            g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                                                  "the verdict came too late");
            return;
        }
        // With no judge_navigation set, every request is refused.
        const bool allowed = self->calls_.judge_navigation && self->calls_.judge_navigation(page, address);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", allowed));
    } else {
        // Only admitted connections get here, so an unknown method is answered with an error and
        // the connection stays open.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

}  // namespace vesk::shell_gtk
