// A thread with a stack size of the caller's choosing, for work too deep for the default stack. std::thread
// cannot set the stack size, so each platform's own thread call is used.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace vesk {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits until it has finished. When the system
// cannot create such a thread, `work` does not run and the error holds the system's description of why.
status run_on_sized_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace vesk
