// Handing an address to the operating system's default handler: web addresses go to the user's browser, mail,
// telephone and text-message addresses to the programs the system associates with them.
#pragma once

#include <string_view>

#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// The schemes handed to the operating system, without asking the user. Their default handlers only show the
// address to the user (a browser tab, a new mail, a call or message to confirm). Every other scheme is
// refused, whatever program the system associates with it: "file" runs or opens whatever lies at a local
// path, and handlers such as Windows' "ms-msdt", "search-ms", "ms-officecmd" or "ms-appinstaller" start local
// programs with arguments the page chooses, so a page could reach them just by navigating.
inline constexpr std::string_view externally_opened_schemes[] = {
    "http",    // the user's browser
    "https",   // the user's browser
    "mailto",  // a new message in the mail program
    "tel",     // a call, confirmed in the telephony program
    "sms",     // a text message, confirmed in the messaging program
};

// Whether `scheme` (lower case, as the parser gives it) is one of the schemes above.
bool is_externally_opened(std::string_view scheme);

// Opens `serialized` (the serialisation of `address`) with the system's default handler when its scheme is
// one of the schemes above, and drops the outcome: a failure is neither shown, written nor retried.
void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized);

}  // namespace vesk
