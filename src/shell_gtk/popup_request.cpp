/*
 * Defers a pop-up request to an idle callback on the main loop. When the callback runs, it looks
 * the window up again by label and calls its new-window hook with default pop-up features, but
 * only if the window still exists, has a hook, and the address parses.
 */
#include "shell_gtk/popup_request.h"

#include <glib.h>

#include <optional>

#include "shell_gtk/gtk_shell.h"
#include "shell_gtk/web_window.h"

namespace vesk::shell_gtk {
namespace {

struct popup_request {
    gtk_shell* shell;
    std::string label;
    std::string address;
    shell::request_origin origin;
};

gboolean answer_popup(gpointer data) {
    auto* request = static_cast<popup_request*>(data);
    web_window* window = request->shell->find(request->label);
    if (window != nullptr && window->settings().on_new_window) {
        if (const std::optional<url::url_record> address = url::parse(request->address)) {
            window->settings().on_new_window(*address, shell::popup_features{}, request->origin);
        }
    }
    return G_SOURCE_REMOVE;
}

void free_popup(gpointer data) {
    // Runs as the idle source's destroy notification, so the request is deleted after answer_popup
    // returns, even if the window has gone.
    delete static_cast<popup_request*>(data);
}

}  // namespace

void post_popup_request(gtk_shell& shell, std::string label, std::string address,
                        shell::request_origin origin) {
    g_idle_add_full(G_PRIORITY_DEFAULT, answer_popup,
                    new popup_request{&shell, std::move(label), std::move(address), origin}, free_popup);
}

}  // namespace vesk::shell_gtk
