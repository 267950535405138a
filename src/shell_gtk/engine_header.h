// The engine interface next to GLib: GLib defines TRUE and FALSE as macros, which would rewrite the engine
// header's constants of the same names when GLib comes first. Shell code includes the engine header through
// this one, in any order.
#pragma once

#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#undef TRUE
#undef FALSE
#include "engine/webview2.h"
#pragma pop_macro("TRUE")
#pragma pop_macro("FALSE")
