/*
 * Tasks posted from any thread go into a mutex-guarded queue, and each post also posts a private
 * message to a hidden message-only window. The window procedure, running on the UI thread, then
 * drains the whole queue in order. call() wraps its work in such a task and blocks the calling
 * thread on a condition variable until the task, or its destruction unrun, records an outcome.
 * Delayed tasks use one timer each on the same window and are kept in a map that only the UI
 * thread touches. open() must succeed before anything can be posted, and close() turns away later
 * posts.
 */
#include "shell_win32/ui_thread.h"

#include <condition_variable>
#include <memory>
#include <utility>

namespace vesk::win32 {
namespace {

// Every post sends one of these, but the first one handled drains all queued tasks. Later ones
// then find the queue empty and return at once.
constexpr UINT run_tasks_message = WM_APP + 1;
constexpr const wchar_t* class_name = L"cl.kolvarine.vesk-ui";

// Shared between the waiting caller and the queued task. It outlives whichever of the two ends
// first.
struct call_state {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    status outcome;
};

void finish(call_state& call, status outcome) {
    {
        std::lock_guard lock(call.mutex);
        // The first outcome wins. A task that ran has already finished the call, so the finisher's
        // later "closing" error is ignored.
        if (call.done) return;
        call.done = true;
        call.outcome = std::move(outcome);
    }
    call.done_signal.notify_all();
}

// Ends a waiting call when its task goes away without having run.
struct call_finisher {
    std::shared_ptr<call_state> call;
    // Runs when the last copy of the task's lambda is destroyed, whether after the task has run or
    // when it is dropped unrun.
    ~call_finisher() {
        if (call) finish(*call, error{"the window shell is closing"});
    }
};

}  // namespace

ui_thread::ui_thread() : thread_id_(GetCurrentThreadId()) {}

ui_thread::~ui_thread() {
    close();
    if (window_ != nullptr) DestroyWindow(window_);
}

status ui_thread::open() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return error{"the shell's message window class cannot be registered"};
    }
    window_ = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window_ == nullptr) return error{"the shell's message window cannot be created"};
    // Set only after creation. The procedure checks for null, so a message arriving before this
    // runs nothing.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
}

bool ui_thread::on_ui_thread() const {
    return GetCurrentThreadId() == thread_id_;
}

status ui_thread::post(ui_task task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || window_ == nullptr) return error{"the window shell is closing"};
        tasks_.push_back(std::move(task));
    }
    if (!PostMessageW(window_, run_tasks_message, 0, 0)) {
        // Destroyed after the lock is released, so a task whose destruction finishes a call or
        // completes a deferral does not run under the lock.
        ui_task dropped;
        {
            std::lock_guard lock(mutex_);
            dropped = std::move(tasks_.back());
            tasks_.pop_back();
        }
        return error{"the UI thread's message queue is full"};
    }
    return {};
}

status ui_thread::call(std::function<status()> work) {
    if (on_ui_thread()) return work();
    auto call = std::make_shared<call_state>();
    // Made in place: a temporary finisher would end the call as it goes.
    auto finisher = std::make_shared<call_finisher>();
    finisher->call = call;
    if (status posted = post([finisher, work = std::move(work)] { finish(*finisher->call, work()); });
        !posted) {
        return posted;
    }
    // Leaves the queued task as the only owner. Without this, dropping the task would never run
    // the finisher, and the wait below would never end.
    finisher.reset();
    std::unique_lock lock(call->mutex);
    call->done_signal.wait(lock, [&] { return call->done; });
    return call->outcome;
}

status ui_thread::post_after(UINT delay_ms, ui_task task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || window_ == nullptr) return error{"the window shell is closing"};
    }
    // Ids start at 1 and only increase, so each delayed task has its own timer on the window.
    const UINT_PTR timer = next_timer_++;
    if (SetTimer(window_, timer, delay_ms, nullptr) == 0) return error{"the UI thread's timer cannot be set"};
    delayed_.emplace(timer, std::move(task));
    return {};
}

void ui_thread::close() {
    std::deque<ui_task> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    // Destroyed here, outside the lock: a dropped task may complete an engine deferral or end a waiting call.
    dropped.clear();
    if (on_ui_thread()) {
        for (const auto& [timer, task] : delayed_) {
            if (window_ != nullptr) KillTimer(window_, timer);
        }
        delayed_.clear();
    }
}

void ui_thread::run_pending() {
    for (;;) {
        ui_task task;
        {
            std::lock_guard lock(mutex_);
            // The lock is released before the task runs. A task may therefore post more tasks, and
            // those run in this same drain.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Nothing may unwind into the window procedure that runs the queue.
        try {
            if (task) task();
        } catch (...) {
        }
    }
}

LRESULT CALLBACK ui_thread::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_tasks_message) {
        if (auto* self = reinterpret_cast<ui_thread*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->run_pending();
        return 0;
    }
    if (message == WM_TIMER) {
        auto* self = reinterpret_cast<ui_thread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Killed first so the timer fires only once. The task is also moved out and erased before
        // it runs, so it may add delayed tasks or call close() without disturbing this entry.
        KillTimer(window, wparam);
        if (self == nullptr) return 0;
        const auto found = self->delayed_.find(wparam);
        if (found == self->delayed_.end()) return 0;
        ui_task task = std::move(found->second);
        self->delayed_.erase(found);
        try {
            if (task) task();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace vesk::win32
