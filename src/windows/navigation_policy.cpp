/*
 * Turns each top-level navigation into allow or cancel. Text is parsed, the record is classified,
 * and its serialisation becomes the last navigation address. Anything not in-app is offered to the
 * system handler before the cancel is returned.
 */
#include "windows/navigation_policy.h"

#include <optional>
#include <string>
#include <utility>

#include "windows/address_classification.h"
#include "windows/external_opening.h"
#include "windows/last_navigation_address.h"

namespace vesk {

shell::navigation_answer judge_navigation(shell::external_opener& opener, const url::url_record& address,
                                          const shell::request_origin& origin) {
    const address_category category = classify(address);
    std::string serialized = url::serialize(address);
    if (category == address_category::in_app) {
        // Moved, because nothing after this needs the serialisation.
        record_last_navigation(std::move(serialized));
        return shell::navigation_answer::allow;
    }
    // Copied rather than moved because open_externally still needs the text. Recording first means
    // the address is already the last navigation while the system handler runs.
    record_last_navigation(serialized);
    open_externally(opener, address, serialized, origin);
    return shell::navigation_answer::cancel;
}

shell::navigation_answer judge_navigation(shell::external_opener& opener, std::string_view address,
                                          const shell::request_origin& origin) {
    const std::optional<url::url_record> parsed = url::parse(address);
    if (parsed) return judge_navigation(opener, *parsed, origin);
    // Still the latest navigation: a load it replaced is no longer what the window waits for.
    record_last_navigation(std::string(address));
    return shell::navigation_answer::cancel;
}

shell::navigation_hook navigation_policy(shell::application& app) {
    // Only the application is captured, by reference, so it must outlive every window that holds
    // this hook.
    return [&app](std::string_view address, const shell::request_origin& origin) {
        return judge_navigation(app.opener(), address, origin);
    };
}

}  // namespace vesk
