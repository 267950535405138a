#include "shell_gtk/web_process_link.h"

#include <string_view>
#include <utility>

#include "shell_gtk/web_process_protocol.h"

namespace vesk::shell_gtk {

namespace protocol = web_process_protocol;

result<std::unique_ptr<web_process_link>> web_process_link::start(web_process_calls calls) {
    std::unique_ptr<web_process_link> link(new web_process_link(std::move(calls)));
    GError* failure = nullptr;
    link->interface_ = g_dbus_node_info_new_for_xml(protocol::introspection, &failure);
    if (link->interface_ != nullptr) {
        gchar* guid = g_dbus_generate_guid();
        // An abstract socket: any local process could reach it, so the server accepts only this user's.
        const std::string listen = std::string("unix:tmpdir=") + g_get_tmp_dir();
        link->server_ =
            g_dbus_server_new_sync(listen.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER, guid,
                                   nullptr, nullptr, &failure);
        g_free(guid);
    }
    if (failure != nullptr) {
        std::string message = failure->message;
        g_error_free(failure);
        return error{"the web process link cannot start: " + message};
    }
    g_signal_connect(link->server_, "new-connection", G_CALLBACK(on_new_connection), link.get());
    g_dbus_server_start(link->server_);
    return link;
}

web_process_link::~web_process_link() {
    for (const peer& each : peers_) {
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

gboolean web_process_link::on_new_connection(GDBusServer*, GDBusConnection* connection, gpointer data) {
    auto* self = static_cast<web_process_link*>(data);
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    const guint registration = g_dbus_connection_register_object(
        connection, protocol::object_path, self->interface_->interfaces[0], &vtable, self, nullptr, nullptr);
    if (registration == 0) return FALSE;
    // Kept until its web process ends.
    self->peers_.push_back({G_DBUS_CONNECTION(g_object_ref(connection)), registration});
    g_signal_connect(connection, "closed", G_CALLBACK(on_closed), self);
    return TRUE;
}

void web_process_link::on_closed(GDBusConnection* connection, gboolean, GError*, gpointer data) {
    auto* self = static_cast<web_process_link*>(data);
    std::erase_if(self->peers_, [&](const peer& each) {
        if (each.connection != connection) return false;
        g_signal_handlers_disconnect_by_data(connection, self);
        g_dbus_connection_unregister_object(connection, each.registration);
        g_object_unref(connection);
        return true;
    });
}

void web_process_link::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<web_process_link*>(data);
    const std::string_view name = method;
    if (name == "Attach") {
        self->attached_ = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "JudgeNavigation") {
        guint64 page = 0;
        const gchar* address = nullptr;
        g_variant_get(parameters, "(t&s)", &page, &address);
        const bool allowed = self->calls_.judge_navigation && self->calls_.judge_navigation(page, address);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", allowed));
    } else if (name == "FrameDocument") {
        guint64 page = 0;
        guint64 frame = 0;
        gboolean top_level = FALSE;
        const gchar* address = nullptr;
        g_variant_get(parameters, "(ttb&s)", &page, &frame, &top_level, &address);
        if (self->calls_.frame_document)
            self->calls_.frame_document(page, frame, top_level != FALSE, address);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

}  // namespace vesk::shell_gtk
