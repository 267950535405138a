/*
 * A request is top-level when marked document, when the page has no address or the same one, or
 * when redirected from it.
 */
#include "shell_gtk/top_level_navigation.h"

namespace vesk::shell_gtk {

bool is_top_level_request(const document_request& request) {
    if (request.fetch_destination == "document") return true;
    if (request.page_address.empty() || request.address == request.page_address) return true;
    return request.redirected_from && *request.redirected_from == request.page_address;
}

}  // namespace vesk::shell_gtk
