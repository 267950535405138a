/*
 * Opens addresses and reveals files through GIO and D-Bus. open refuses anything that is not an
 * absolute address, as well as file addresses, and hands the rest to the desktop's default
 * handler. reveal asks the file manager on the session bus to show the file. It opens the
 * containing folder instead when there is no session bus or the call fails. The folder URI is kept
 * on the heap for the asynchronous reply and freed on whichever path ends the request.
 */
#include "shell_gtk/external_opener_gio.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "url/url.h"

namespace vesk::shell_gtk {
namespace {

// Builds the error from the GError's message before freeing it; a failure that reports no GError
// gets a fixed message.
status launch_default(const std::string& uri) {
    GError* failure = nullptr;
    // Spawns the handler and returns; it never waits for the opened program.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) {
        error problem{failure != nullptr ? failure->message : "no default handler"};
        if (failure != nullptr) g_error_free(failure);
        return problem;
    }
    return {};
}

// Owns folder_uri and deletes it on both paths. The outcome of the fallback open is not reported
// anywhere.
void show_items_done(GObject* source, GAsyncResult* outcome, gpointer data) {
    auto* folder_uri = static_cast<std::string*>(data);
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), outcome, &failure);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        // No file manager offers ShowItems: open the folder that holds the file instead.
        g_error_free(failure);
        (void)launch_default(*folder_uri);
    }
    delete folder_uri;
}

class gio_external_opener final : public shell::external_opener {
  public:
    status open(std::string_view address) override {
        const std::optional<url::url_record> parsed = url::parse(address);
        if (!parsed) return error{"not an absolute address"};
        // Local files are never opened on a page's behalf.
        if (parsed->scheme == "file") return error{"file addresses are not opened"};
        return launch_default(std::string(address));
    }

    status reveal(std::string_view path) override {
        std::error_code problem;
        const std::filesystem::path absolute =
            std::filesystem::absolute(std::filesystem::path(path), problem);
        // A path that cannot be made absolute, or that does not exist, is refused before any bus
        // work.
        if (problem || !std::filesystem::exists(absolute, problem)) return error{"path doesn't exist"};
        const std::string item = file_uri(absolute.string());
        // On the heap because the D-Bus reply arrives after reveal returns; it is deleted here on
        // the fallback or by show_items_done.
        auto* folder = new std::string(file_uri(absolute.parent_path().string()));

        GError* failure = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        if (bus == nullptr) {
            g_error_free(failure);
            status opened = launch_default(*folder);
            delete folder;
            return opened;
        }
        // ShowItems takes an array of URIs and a startup id, which is left empty here.
        const gchar* items[] = {item.c_str(), nullptr};
        g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", "ShowItems",
                               g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, show_items_done, folder);
        g_object_unref(bus);
        // Success means only that the request was sent; a failed call still ends in the folder
        // fallback.
        return {};
    }
};

}  // namespace

// Returns an empty string when GLib cannot convert the path, for example a relative one.
std::string file_uri(std::string_view absolute_path) {
    gchar* uri = g_filename_to_uri(std::string(absolute_path).c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

// One opener for the whole process, created on first use.
shell::external_opener& gio_opener() {
    static gio_external_opener opener;
    return opener;
}

}  // namespace vesk::shell_gtk

namespace vesk::shell {

// Only the name is set; every other field keeps its default.
plugin external_opening_plugin() {
    plugin opening;
    opening.name = "external-opening";
    return opening;
}

}  // namespace vesk::shell
