// The fatal stop told to a person on Linux: a program started from the desktop (no terminal) writes its
// standard error where nobody looks, so when a display is open a GTK message dialog says what the line says.
#pragma once

#include <span>

#include "startup/fatal_notice.h"

namespace vesk::shell_gtk {

// Whether any of these file descriptors is a terminal (a person started the program from one and reads it).
bool any_terminal(std::span<const int> descriptors);

// Shows the notice in a dialog of its own (no parent) and returns once the person has closed it. The
// program's loop has ended by then: the dialog's loop is the only one running.
void show_fatal_dialog(const fatal_notice& notice);

}  // namespace vesk::shell_gtk
