/*
 * Runs the scheme and request-origin rule before any address reaches the system handler;
 * open_externally checks may_open_externally first, so no caller can skip the rule.
 */
#include "windows/external_opening.h"

#include "windows/never_opened_schemes.h"

namespace vesk {

bool may_open_externally(const url::url_record& address, const shell::request_origin& origin) {
    const std::string_view scheme = address.scheme;
    // The deny list comes first, so a listed scheme is refused even for the user's own gesture in
    // the top-level document.
    if (never_opened_reason(scheme)) return false;
    if (scheme == "http" || scheme == "https") return true;
    for (const std::string_view plain : plainly_opened_schemes) {
        if (scheme == plain) return origin.top_level_document || origin.user_gesture;
    }
    return origin.user_gesture && origin.top_level_document && !origin.redirect;
}

void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized, const shell::request_origin& origin) {
    if (!may_open_externally(address, origin)) return;
    (void)opener.open(serialized);
}

}  // namespace vesk
