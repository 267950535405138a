// The Linux notice of a fatal stop: who gets it (nobody at a terminal) and the dialog itself, under Xvfb.
#include "shell_gtk/fatal_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace vesk::shell_gtk {
namespace {

// any_terminal takes a list of descriptors and should be true once any one of them is a terminal.
// The two ends of a pipe stand for a program whose streams are all redirected. Swapping one pipe
// end for the pseudo-terminal's terminal end stands for a program run from a shell.
TEST(fatal_dialog, only_a_program_with_no_terminal_among_its_streams_shows_it) {
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_ends), 0);
    int terminal = -1;
    int controller = -1;
    // openpty makes a real terminal pair inside the test, so the check does not depend on whether
    // the test run itself has a terminal.
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const int pipes_only[] = {pipe_ends[0], pipe_ends[1]};
    const int with_terminal[] = {pipe_ends[0], terminal};
    EXPECT_FALSE(any_terminal(pipes_only));
    EXPECT_TRUE(any_terminal(with_terminal));
    // All four descriptors are closed, the controller end too: openpty opened it even though no
    // check reads it.
    for (const int descriptor : {pipe_ends[0], pipe_ends[1], terminal, controller})
        close(descriptor);
}

// Finds the dialog once it is up, reads it as a person would, and closes it.
struct dialog_reader {
    std::string title, heading, body;
    bool closed = false;
};

// Runs as a timer callback inside the loop the dialog spins. It returns G_SOURCE_CONTINUE and is
// polled again every 50 ms until a visible message dialog exists. After one is read and answered,
// G_SOURCE_REMOVE stops the timer, so it cannot fire after the test.
gboolean read_and_close(gpointer data) {
    auto* reader = static_cast<dialog_reader*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        GtkWindow* dialog = GTK_WINDOW(item->data);
        gchar* heading = nullptr;
        gchar* body = nullptr;
        // g_object_get hands back newly allocated copies of both texts, which is why they are
        // freed below. Either text may be null when it was never set, and the reader then keeps an
        // empty string.
        g_object_get(dialog, "text", &heading, "secondary-text", &body, nullptr);
        reader->title = gtk_window_get_title(dialog);
        reader->heading = heading != nullptr ? heading : "";
        reader->body = body != nullptr ? body : "";
        g_free(heading);
        g_free(body);
        // Answering the dialog ends its run, and that is what lets show_fatal_dialog return to the
        // test.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
        reader->closed = true;
    }
    g_list_free(windows);
    return reader->closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(fatal_dialog, says_what_happened_and_what_to_do_with_the_technical_line_beneath) {
    // gtk_init_check reports a missing display instead of aborting, so a run without Xvfb fails
    // with a message rather than a crash.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    const fatal_notice notice = notice_for_fatal_stop("Failed to setup app: no se pudo abrir la ventana");
    dialog_reader reader;
    // The timer must be added before show_fatal_dialog, because that call blocks this thread until
    // the dialog closes.
    g_timeout_add(50, read_and_close, &reader);
    show_fatal_dialog(notice);  // returns once the dialog is closed
    ASSERT_TRUE(reader.closed);
    EXPECT_EQ(reader.title, notice.title);
    EXPECT_EQ(reader.heading, notice.heading);
    // The secondary text must be the advice, then one blank line, then the technical detail.
    EXPECT_EQ(reader.body, notice.advice + "\n\n" + notice.detail);
}

}  // namespace
}  // namespace vesk::shell_gtk
