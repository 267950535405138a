/*
 * Turns GTK key presses into engine actions and carries them out on a WebKitWebView. engine_key_of
 * lowers the keyval, keeps only Shift, Control and Alt, and matches the result against a fixed
 * table. run_engine_key applies the action: zoom steps go along the ladder through
 * next_zoom_level, and print goes through show_print_dialog. That dialog's response handler holds
 * its own reference to the print operation until the dialog is destroyed.
 */
#include "shell_gtk/engine_keys.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <array>

namespace vesk::shell_gtk {
namespace {

// The levels a Windows user steps through with Ctrl + and Ctrl -.
constexpr std::array<double, 17> zoom_ladder = {0.25, 0.33, 0.50, 0.67, 0.75, 0.80, 0.90, 1.00, 1.10,
                                                1.25, 1.50, 1.75, 2.00, 2.50, 3.00, 4.00, 5.00};

// Two levels closer than this are the same step: the engine hands back what it was given, but not always
// to the last bit.
constexpr double same_level = 0.005;

// One table row: a lower-case keyval, the exact modifiers it needs, and its action.
struct key_binding {
    guint keyval;
    GdkModifierType modifiers;
    engine_key action;
};

constexpr auto control = GDK_CONTROL_MASK;
constexpr auto alt = GDK_MOD1_MASK;
constexpr auto none = static_cast<GdkModifierType>(0);

// Each keyval appears once, so the order of rows does not change which action matches.
constexpr std::array<key_binding, 16> bindings = {{
    {GDK_KEY_F5, none, engine_key::reload},
    {GDK_KEY_r, control, engine_key::reload},
    {GDK_KEY_plus, control, engine_key::zoom_in},
    {GDK_KEY_equal, control, engine_key::zoom_in},
    {GDK_KEY_KP_Add, control, engine_key::zoom_in},
    {GDK_KEY_minus, control, engine_key::zoom_out},
    {GDK_KEY_underscore, control, engine_key::zoom_out},
    {GDK_KEY_KP_Subtract, control, engine_key::zoom_out},
    {GDK_KEY_0, control, engine_key::zoom_reset},
    {GDK_KEY_KP_0, control, engine_key::zoom_reset},
    {GDK_KEY_KP_Insert, control, engine_key::zoom_reset},
    {GDK_KEY_p, control, engine_key::print},
    {GDK_KEY_Left, alt, engine_key::back},
    {GDK_KEY_KP_Left, alt, engine_key::back},
    {GDK_KEY_Right, alt, engine_key::forward},
    {GDK_KEY_KP_Right, alt, engine_key::forward},
}};

// Shift makes no other key of these: "+" needs it on many layouts, and Shift+F5 and Ctrl+Shift+R reload
// too.
bool shift_ignored(engine_key key) {
    return key != engine_key::print && key != engine_key::back && key != engine_key::forward;
}

// Only OK prints: the chosen printer's name is written into the settings and applied together with
// the page setup. Any other response, such as cancel or closing the dialog, only destroys the
// dialog.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* print = static_cast<WebKitPrintOperation*>(data);
    if (response == GTK_RESPONSE_OK) {
        GtkPrintUnixDialog* chosen = GTK_PRINT_UNIX_DIALOG(dialog);
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chosen);
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chosen))
            gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
        webkit_print_operation_set_print_settings(print, settings);
        webkit_print_operation_set_page_setup(print, gtk_print_unix_dialog_get_page_setup(chosen));
        webkit_print_operation_print(print);
        g_object_unref(settings);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

// Takes a reference to the print operation for the handler and drops it when the signal is
// disconnected at the dialog's destruction, so the caller may release its own reference right
// away. The dialog has no parent when the view is not inside a GtkWindow.
void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* print) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
    gtk_print_unix_dialog_set_embed_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_print_response), g_object_ref(print),
        [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
    gtk_widget_show(dialog);
}

// Example: Ctrl+Shift+R lowers R to r, and Shift+Control fails the exact match, but without Shift
// it equals Control and reload ignores Shift, so it reloads. Alt+Shift+Left finds nothing, because
// back counts Shift.
std::optional<engine_key> engine_key_of(guint keyval, GdkModifierType modifiers) {
    const auto held =
        static_cast<GdkModifierType>(modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK));
    // Caps Lock or Shift turns the letters upper-case.
    const guint key = gdk_keyval_to_lower(keyval);
    for (const key_binding& binding : bindings) {
        if (binding.keyval != key) continue;
        const auto without_shift = static_cast<GdkModifierType>(held & ~GDK_SHIFT_MASK);
        if (held == binding.modifiers ||
            (shift_ignored(binding.action) && without_shift == binding.modifiers))
            return binding.action;
    }
    return std::nullopt;
}

// Examples: 1.0 zoomed in takes the first level above 1.005, which is 1.10; 1.05 zoomed out takes
// the first level below 1.045 going down, which is 1.00; 5.0 zoomed in finds none and stays at
// 5.00.
double next_zoom_level(double current, bool in) {
    if (in) {
        for (double level : zoom_ladder) {
            if (level > current + same_level) return level;
        }
        return zoom_ladder.back();
    }
    for (auto level = zoom_ladder.rbegin(); level != zoom_ladder.rend(); ++level) {
        if (*level < current - same_level) return *level;
    }
    return zoom_ladder.front();
}

void run_engine_key(WebKitWebView* view, engine_key key) {
    switch (key) {
        case engine_key::reload:
            webkit_web_view_reload(view);
            break;
        case engine_key::zoom_in:
        case engine_key::zoom_out:
            webkit_web_view_set_zoom_level(
                view, next_zoom_level(webkit_web_view_get_zoom_level(view), key == engine_key::zoom_in));
            break;
        case engine_key::zoom_reset:
            webkit_web_view_set_zoom_level(view, 1.0);
            break;
        case engine_key::print: {
            // The dialog keeps its own reference, so this one is dropped once the dialog is shown.
            WebKitPrintOperation* print = webkit_print_operation_new(view);
            show_print_dialog(view, print);
            g_object_unref(print);
            break;
        }
        case engine_key::back:
            webkit_web_view_go_back(view);
            break;
        case engine_key::forward:
            webkit_web_view_go_forward(view);
            break;
    }
}

}  // namespace vesk::shell_gtk
