#include "shell_gtk/top_level_navigation.h"

#include <algorithm>
#include <utility>

namespace vesk::shell_gtk {

navigation_frame classify_navigation(const navigation_facts& facts) {
    if (facts.redirect) {
        if (facts.fetch_destination) {
            return *facts.fetch_destination == "document" ? navigation_frame::top_level
                                                          : navigation_frame::frame;
        }
        // Without fetch metadata: the top-level page shows a redirect target as its address before the hop is
        // decided; a frame's redirect never changes the view's address.
        return facts.request_is_view_address ? navigation_frame::top_level : navigation_frame::frame;
    }
    if (facts.shell_load_pending && facts.request_is_view_address) return navigation_frame::top_level;
    if (facts.user_click) return navigation_frame::top_level;
    return navigation_frame::undecided;
}

void navigation_journal::record(std::string address, bool judged) {
    if (entries_.size() == capacity) entries_.pop_front();
    entries_.push_back({std::move(address), judged});
}

void navigation_journal::forget(std::string_view address) {
    std::erase_if(entries_, [&](const entry& e) { return e.address == address; });
}

std::optional<std::string> navigation_journal::take_unjudged_start() {
    std::optional<std::string> unjudged;
    const bool any_judged =
        std::any_of(entries_.begin(), entries_.end(), [](const entry& e) { return e.judged; });
    if (!any_judged && !entries_.empty()) unjudged = std::move(entries_.back().address);
    entries_.clear();
    return unjudged;
}

}  // namespace vesk::shell_gtk
