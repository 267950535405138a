// A thread nobody waits for. mingw-w64's std::thread goes through its POSIX-threads layer, where a detached
// thread now and then never runs (seen under Wine: one pop-up worker in about a thousand lost), so Windows
// uses the C runtime's own thread call; elsewhere std::thread is the platform's.
#pragma once

#include <functional>

#include "base/result.h"

namespace vesk {

// Starts `work` on a new thread of the default stack size and returns without waiting for it. When the system
// has no thread to spare, `work` does not run and the error holds the system's description of why.
status start_detached_thread(std::function<void()> work);

}  // namespace vesk
