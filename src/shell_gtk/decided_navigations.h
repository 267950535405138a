// What the engine said of each navigation to a scheme that shows no page (mailto:, an application's own),
// kept from the moment it is decided until the web process reports the top-level page's request for it. The
// engine tells the user's gesture and the redirect when it asks for the decision, but not which frame
// navigates; the web process tells the top-level page's requests apart, but not the gesture. A frame's
// navigation to such a scheme sends no request at all, so its entry is only ever dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "startup/window_shell.h"

namespace vesk::shell_gtk {

class decided_navigations {
  public:
    // Entries kept at most; the oldest goes first.
    static constexpr std::size_t capacity = 16;

    void decided(std::string address, bool user_gesture, bool redirect);

    // The origin of the top-level page's request for `address`: the latest decision for that address, which
    // is then forgotten with every older one for it. Without one, no gesture: nothing beyond the plain
    // schemes is handed out on a guess.
    shell::request_origin top_level_request(std::string_view address);

    // A new top-level document: what was decided for the one before can no longer be asked about.
    void clear() { entries_.clear(); }

  private:
    struct entry {
        std::string address;
        bool user_gesture;
        bool redirect;
    };
    std::deque<entry> entries_;
};

}  // namespace vesk::shell_gtk
