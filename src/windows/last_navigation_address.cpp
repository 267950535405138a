#include "windows/last_navigation_address.h"

#include <mutex>
#include <utility>

namespace vesk {
namespace {

std::mutex address_mutex;
std::string address;  // guarded by address_mutex; empty until the first navigation

}  // namespace

void record_last_navigation(std::string new_address) {
    std::string old;
    {
        std::lock_guard lock(address_mutex);
        old = std::exchange(address, std::move(new_address));
    }
    // The old text is freed outside the lock.
}

bool equals_last_navigation(std::string_view candidate) {
    std::lock_guard lock(address_mutex);
    return address == candidate;
}

std::string last_navigation() {
    std::lock_guard lock(address_mutex);
    return address;
}

}  // namespace vesk
