// Handing an address to the operating system's default handler: web addresses go to the user's browser, other
// schemes to whatever program the system associates with them.
#pragma once

#include <string_view>

#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// Opens `serialized` (the serialisation of `address`) with the system's default handler and drops the
// outcome: a failure is neither shown, written nor retried. An address with the scheme "file" is never handed
// over: the default handler of a local path runs or opens whatever lies there, so a page could otherwise
// start a program on the user's machine just by navigating to it.
void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized);

}  // namespace vesk
