#include "state/restoring_guard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace vesk::state {
namespace {

// The handlers that try the guard can run on the thread that holds it, inside a restore's own window calls.
TEST(restoring_guard, cannot_be_tried_by_its_holder_nor_by_another_thread) {
    restoring_guard guard;
    {
        std::lock_guard restoring(guard);
        EXPECT_FALSE(guard.try_lock());
        bool other_got_it = true;
        std::thread([&] { other_got_it = guard.try_lock(); }).join();
        EXPECT_FALSE(other_got_it);
    }
    ASSERT_TRUE(guard.try_lock());
    guard.unlock();
}

}  // namespace
}  // namespace vesk::state
