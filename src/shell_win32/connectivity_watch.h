// Tells the shell when Windows reports that the machine reaches the internet again. WebView2 does not raise
// the page's own `online` event, which the offline page waits for, so the shell raises it itself.
//
// Windows 10 2004 and later report a connectivity level (NotifyNetworkConnectivityHintChange): the watch
// fires when the level becomes internet access after having been something else. Older systems only report
// changes of the network interfaces (NotifyIpInterfaceChange): the watch then fires on every such change, and
// the offline page's retry finds out whether the network is really back. Both are looked up in iphlpapi.dll
// at run time.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>

#include "base/result.h"

namespace vesk::win32 {

// The connectivity levels Windows reports (NL_NETWORK_CONNECTIVITY_LEVEL_HINT).
enum class connectivity_level : int {
    unknown = 0,
    none = 1,
    local_access = 2,
    internet_access = 3,
    constrained_internet_access = 4,
    hidden = 5,
};

// NL_NETWORK_CONNECTIVITY_HINT, which mingw's headers do not have.
struct connectivity_hint {
    int level;  // connectivity_level
    int cost;
    BOOLEAN approaching_data_limit;
    BOOLEAN over_data_limit;
    BOOLEAN roaming;
};

// Whether going from `before` to `now` is the network coming back. `before` is empty for the first report
// of a watch (the state at its start, which is no change).
bool connectivity_regained(std::optional<connectivity_level> before, connectivity_level now);

class connectivity_watch {
  public:
    connectivity_watch() = default;
    ~connectivity_watch();
    connectivity_watch(const connectivity_watch&) = delete;
    connectivity_watch& operator=(const connectivity_watch&) = delete;

    // `regained` runs on a system thread. Fails when the system offers neither notification.
    status start(std::function<void()> regained);
    // Waits for a notification in progress to finish; no call comes afterwards.
    void stop();

  private:
    static void WINAPI on_hint(void* context, connectivity_hint hint);
    static void WINAPI on_interface_change(void* context, void* row, int type);

    std::function<void()> regained_;
    HANDLE handle_ = nullptr;
    std::atomic<int> last_level_{-1};
};

}  // namespace vesk::win32
