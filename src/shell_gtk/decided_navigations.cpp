/*
 * Keeps a bounded queue of navigation decisions. decided records each one, and top_level_request
 * later matches a top-level request to the newest decision for the same address and removes every
 * decision for that address. Addresses must match exactly.
 */
#include "shell_gtk/decided_navigations.h"

#include <algorithm>
#include <utility>

namespace vesk::shell_gtk {

void decided_navigations::decided(std::string address, bool user_gesture, bool redirect) {
    // When the queue is full, the oldest entry is dropped before the new one is added, so at most
    // 16 entries are kept.
    if (entries_.size() == capacity) entries_.pop_front();
    entries_.push_back({std::move(address), user_gesture, redirect});
}

shell::request_origin decided_navigations::top_level_request(std::string_view address) {
    shell::request_origin origin{.top_level_document = true};
    const auto latest = std::find_if(entries_.rbegin(), entries_.rend(),
                                     [&](const entry& each) { return each.address == address; });
    if (latest == entries_.rend()) return origin;
    origin.user_gesture = latest->user_gesture;
    origin.redirect = latest->redirect;
    // Older duplicates go too. From A (gesture), B, A (no gesture), a request for A answers with
    // no gesture, and only B remains.
    std::erase_if(entries_, [&](const entry& each) { return each.address == address; });
    return origin;
}

}  // namespace vesk::shell_gtk
