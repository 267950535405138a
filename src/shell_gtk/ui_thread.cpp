/*
 * Carries work from other threads onto the GLib default main context and blocks the asking thread
 * until that work has a status. Each call is a shared record kept on a pending list and queued
 * with run_pending as the callback and release_pending as the destroy notify. Whichever of the two
 * settles the record first wins. close_ui_thread_calls fails every listed call and makes later
 * ones fail at once.
 */
#include "shell_gtk/ui_thread.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::shell_gtk {
namespace {

// Shared by the waiting thread, the queued source and the pending list; done only ever goes from
// false to true, and outcome is read only after it does.
struct pending_call {
    std::function<status()> work;
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    status outcome;
};

struct dispatch_state {
    std::mutex mutex;
    std::thread::id ui_thread;
    bool closed = false;
    std::vector<std::shared_ptr<pending_call>> pending;
};

dispatch_state& state() {
    static dispatch_state instance;
    return instance;
}

// Only the first settlement counts: release_pending runs after run_pending, and a call already
// failed by close_ui_thread_calls may still be dispatched, so later attempts return here.
void finish(pending_call& call, status outcome) {
    {
        std::lock_guard lock(call.mutex);
        if (call.done) return;
        call.done = true;
        call.outcome = std::move(outcome);
    }
    call.done_signal.notify_all();
}

void forget(const std::shared_ptr<pending_call>& call) {
    std::lock_guard lock(state().mutex);
    auto& pending = state().pending;
    pending.erase(std::remove(pending.begin(), pending.end(), call), pending.end());
}

gboolean run_pending(gpointer data) {
    auto& call = *static_cast<std::shared_ptr<pending_call>*>(data);
    bool closed = false;
    {
        std::lock_guard lock(state().mutex);
        closed = state().closed;
    }
    // A call queued before closing but dispatched after it never runs its work.
    finish(*call, closed ? status(error{"the window shell is closing"}) : call->work());
    forget(call);
    return G_SOURCE_REMOVE;
}

void release_pending(gpointer data) {
    auto* call = static_cast<std::shared_ptr<pending_call>*>(data);
    finish(**call, error{"the window shell is closing"});
    delete call;
}

}  // namespace

void adopt_ui_thread() {
    std::lock_guard lock(state().mutex);
    state().ui_thread = std::this_thread::get_id();
    state().closed = false;
}

bool on_ui_thread() {
    std::lock_guard lock(state().mutex);
    return state().ui_thread == std::this_thread::get_id();
}

status call_on_ui_thread(std::function<status()> work) {
    auto call = std::make_shared<pending_call>();
    call->work = std::move(work);
    {
        std::lock_guard lock(state().mutex);
        if (state().closed) return error{"the window shell is closing"};
        state().pending.push_back(call);
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_pending,
                               new std::shared_ptr<pending_call>(call), release_pending);
    std::unique_lock lock(call->mutex);
    call->done_signal.wait(lock, [&] { return call->done; });
    return call->outcome;
}

void close_ui_thread_calls() {
    std::vector<std::shared_ptr<pending_call>> waiting;
    {
        std::lock_guard lock(state().mutex);
        state().closed = true;
        waiting.swap(state().pending);
    }
    for (const auto& call : waiting)
        finish(*call, error{"the window shell is closing"});
}

}  // namespace vesk::shell_gtk
