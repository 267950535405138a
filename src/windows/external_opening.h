// Handing an address to the operating system's default handler: web addresses go to the user's browser, mail,
// telephone and text-message addresses to the programs the system associates with them, and the links of
// other applications (a chat, a meeting, a calendar) to those applications when the user asked for them.
#pragma once

#include <string_view>

#include "startup/window_shell.h"
#include "url/url.h"

namespace vesk {

// The schemes whose default handlers only show the address to the user (a browser tab, a new mail, a call or
// message to confirm): handed over as they always were, whatever script asked.
inline constexpr std::string_view plainly_opened_schemes[] = {
    "http",    // the user's browser
    "https",   // the user's browser
    "mailto",  // a new message in the mail program
    "tel",     // a call, confirmed in the telephony program
    "sms",     // a text message, confirmed in the messaging program
};

// Whether the address may go to the system, for a request of the given origin:
// - a scheme of the never-opened table (never_opened_schemes.h): never;
// - http and https: always;
// - mailto, tel and sms: unless a frame asked without the user's gesture (a frame's script looping over an
//   "sms:" address reaches nobody);
// - any other scheme, an application's own: only for the user's own gesture in the top-level document, never
//   for a frame, a redirect or a script acting alone.
bool may_open_externally(const url::url_record& address, const shell::request_origin& origin);

// Opens `serialized` (the serialisation of `address`) with the system's default handler when the rule above
// lets it go, and drops the outcome: a failure is neither shown, written nor retried.
void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized, const shell::request_origin& origin);

}  // namespace vesk
