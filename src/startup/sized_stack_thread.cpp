/*
 * Runs a callable on a new thread whose stack size the caller picks, then blocks until that thread
 * ends. On both platforms the thread receives the address of the caller's std::function and a
 * small entry function invokes it. That address stays valid because `work` lives in this frame
 * until the wait or join returns. When the thread cannot be created, the work never runs and the
 * error carries the system's text.
 */
#include "startup/sized_stack_thread.h"

#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include "base/windows_error_text.h"
#else
#include <pthread.h>
#endif

namespace vesk {
namespace {

#ifdef _WIN32
unsigned __stdcall thread_entry(void* context) {
    (*static_cast<std::function<void()>*>(context))();
    return 0;
}
#else
void* thread_entry(void* context) {
    (*static_cast<std::function<void()>*>(context))();
    return nullptr;
}
#endif

}  // namespace

status run_on_sized_stack(std::size_t stack_bytes, std::function<void()> work) {
#ifdef _WIN32
    // _beginthreadex takes the size as unsigned, so a larger request is refused with the
    // out-of-memory text instead of being cut down.
    if (stack_bytes > std::numeric_limits<unsigned>::max()) {
        return error{windows_error_text(ERROR_NOT_ENOUGH_MEMORY)};
    }
    // The size is a reservation: pages are committed only as the stack grows into them.
    const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_entry,
                                                 &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        return error{windows_error_text(GetLastError())};
    }
    const HANDLE thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
#else
    pthread_attr_t attributes;
    if (const int rc = pthread_attr_init(&attributes); rc != 0) {
        return error{std::generic_category().message(rc)};
    }
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
    // The thread is created only if the size was accepted. The attributes are destroyed on either
    // path before rc is checked, because a created thread no longer depends on them.
    if (rc == 0) rc = pthread_create(&thread, &attributes, thread_entry, &work);
    pthread_attr_destroy(&attributes);
    if (rc != 0) return error{std::generic_category().message(rc)};
    pthread_join(thread, nullptr);
    return {};
#endif
}

}  // namespace vesk
