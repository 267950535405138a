#include "windows/navigation_policy.h"

#include <string>
#include <utility>

#include "windows/address_classification.h"
#include "windows/external_opening.h"
#include "windows/last_navigation_address.h"

namespace vesk {

shell::navigation_answer judge_navigation(shell::external_opener& opener, const url::url_record& address) {
    const address_category category = classify(address);
    std::string serialized = url::serialize(address);
    if (category == address_category::in_app) {
        record_last_navigation(std::move(serialized));
        return shell::navigation_answer::allow;
    }
    record_last_navigation(serialized);
    open_externally(opener, address, serialized);
    return shell::navigation_answer::cancel;
}

shell::navigation_hook navigation_policy(shell::application& app) {
    return [&app](const url::url_record& address) { return judge_navigation(app.opener(), address); };
}

}  // namespace vesk
