// The lock held while a window is being restored. A restore takes it and waits; the move and resize handlers
// only try it and skip their event when it is held. Those handlers may run on the restoring thread itself,
// from inside a window setter that reports its move at once, and trying a std::mutex the calling thread
// already holds is undefined: the flag answers that case before the mutex is touched. Meets Lockable, so
// std::unique_lock and std::scoped_lock work with it.
#pragma once

#include <atomic>
#include <mutex>

namespace vesk::state {

class restoring_guard {
  public:
    void lock() {
        mutex_.lock();
        held_.store(true, std::memory_order_release);
    }

    bool try_lock() {
        // Seen set only while some thread holds the mutex; the holder itself always sees its own store.
        if (held_.load(std::memory_order_acquire)) return false;
        if (!mutex_.try_lock()) return false;
        held_.store(true, std::memory_order_release);
        return true;
    }

    void unlock() {
        held_.store(false, std::memory_order_release);
        mutex_.unlock();
    }

  private:
    std::mutex mutex_;
    std::atomic<bool> held_{false};
};

}  // namespace vesk::state
