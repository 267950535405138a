// Which navigations are the top-level page's own. WebKitGTK asks for a policy decision for every frame's
// navigation and does not say which frame navigates, so the shell works it out from what it can see:
//
// - a redirect hop carries the request the network layer is about to send, with its fetch metadata: the
//   destination "document" is the top-level page, "iframe" (or anything else) a frame;
// - the load the shell itself started (load_uri) is top-level: the view already shows its address;
// - a link click or form submission made by the user is judged at once, wherever it happens, so a click that
//   leaves for another site never sends its request from inside the program;
// - every other fresh navigation (script, history, a frame's own load) cannot be told apart when it is
//   decided. It is let through and judged when the engine announces that the top-level page started loading;
//   a frame's load never announces that, so frames load undisturbed.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::shell_gtk {

struct navigation_facts {
    bool redirect = false;
    std::optional<std::string> fetch_destination;  // the Sec-Fetch-Dest header, when the request has one
    bool request_is_view_address = false;          // the request's address equals the view's current one
    bool shell_load_pending = false;               // the shell started a load not yet seen here
    bool user_click = false;                       // a link click or form submission with a user gesture
};

enum class navigation_frame { top_level, frame, undecided };

navigation_frame classify_navigation(const navigation_facts& facts);

// Fresh navigations decided in one view, newest last, until the view's next top-level load starts.
class navigation_journal {
  public:
    void record(std::string address, bool judged);
    // The address turned out to be a frame's, or its navigation was cancelled.
    void forget(std::string_view address);
    // At the start of a top-level load, which belongs to a navigation judged already when there is one in the
    // journal, and otherwise to the newest fresh navigation: that one's address, to be judged now. Clears the
    // journal.
    std::optional<std::string> take_unjudged_start();

  private:
    struct entry {
        std::string address;
        bool judged = false;
    };
    static constexpr std::size_t capacity = 16;
    std::deque<entry> entries_;
};

}  // namespace vesk::shell_gtk
