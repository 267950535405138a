/*
 * Starts a function on a thread that nobody joins: on Windows through _beginthreadex, with the
 * function boxed on the heap and passed as the thread's context, and elsewhere through
 * std::thread.
 */
#include "startup/detached_thread.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <thread>
#endif

namespace vesk {

#ifdef _WIN32

namespace {

unsigned __stdcall thread_entry(void* context) {
    // Taking the box back into a unique_ptr deletes the function once it has returned.
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(context));
    (*work)();
    return 0;
}

}  // namespace

status start_detached_thread(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, thread_entry, owned.get(), 0, nullptr);
    // On this early return owned still holds the function, so it is destroyed without having run.
    if (handle == 0) return error{std::generic_category().message(errno)};
    // The thread owns its work from here on.
    (void)owned.release();
    // Closing the handle gives up only this side's reference to the thread; the thread keeps
    // running.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return {};
}

#else

status start_detached_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& failure) {
        // std::thread reports a thread the system cannot make no other way.
        return error{failure.code().message()};
    }
    return {};
}

#endif

}  // namespace vesk
