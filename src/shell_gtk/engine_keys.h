// The engine's own keys, as a Windows user has them built into the web view: reload, zoom, print, back and
// forward. A GTK web view has none of them, so the window gives them to it.
#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace vesk::shell_gtk {

enum class engine_key { reload, zoom_in, zoom_out, zoom_reset, print, back, forward };

// The action a key press asks for, or nothing when the key is the page's. Only Shift, Control and Alt count
// among the modifiers; Shift counts only for print, back and forward.
std::optional<engine_key> engine_key_of(guint keyval, GdkModifierType modifiers);

// The zoom level one step in or out from `current`, along the engine's fixed ladder of levels (1.0 = 100 %).
// A level between two steps moves to the nearer one in the asked direction; the ends of the ladder hold.
double next_zoom_level(double current, bool in);

// The print dialog, shown beside the window rather than run in a loop of its own; printing starts when the
// user confirms it. For the print key and for the page's own print().
void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* print);

// Carries out the action on the view.
void run_engine_key(WebKitWebView* view, engine_key key);

}  // namespace vesk::shell_gtk
