/*
 * Decides whether a fatal stop needs a dialog and shows one. A terminal on any standard
 * descriptor, or no default display, leaves the line to standard error alone; otherwise a modal
 * GTK error dialog built from the notice blocks until the person closes it.
 */
#include "shell_gtk/fatal_dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "startup/shell_entry.h"

namespace vesk::shell_gtk {

// isatty gives 1 only for a terminal, so any other answer counts as no terminal; an empty span
// gives false.
bool any_terminal(std::span<const int> descriptors) {
    for (const int descriptor : descriptors) {
        if (isatty(descriptor) == 1) return true;
    }
    return false;
}

void show_fatal_dialog(const fatal_notice& notice) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", notice.heading.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), notice.title.c_str());
    // The advice comes first, then a blank line, then the technical detail.
    const std::string body = notice.advice + "\n\n" + notice.detail;
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", body.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // gtk_dialog_run turns its own nested loop until the dialog is answered or closed; only then
    // is the widget destroyed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace vesk::shell_gtk

namespace vesk::shell {

void tell_person_of_fatal_stop(std::string_view technical_line) {
    const int standard[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    // Started from a terminal, the person reads the line there; without a display there is nowhere to show.
    if (shell_gtk::any_terminal(standard) || gdk_display_get_default() == nullptr) return;
    shell_gtk::show_fatal_dialog(notice_for_fatal_stop(technical_line));
}

}  // namespace vesk::shell
