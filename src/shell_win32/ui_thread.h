// Work handed to the UI thread: a hidden message-only window whose queue runs posted tasks in order. Other
// threads post tasks or wait for a call's outcome; the UI thread itself never waits on anything here, so no
// nested message loop is ever needed.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "base/result.h"

namespace vesk::win32 {

using ui_task = std::function<void()>;

class ui_thread {
  public:
    // Takes the calling thread as the UI thread.
    ui_thread();
    ~ui_thread();
    ui_thread(const ui_thread&) = delete;
    ui_thread& operator=(const ui_thread&) = delete;

    // Creates the message window. Before it exists (or when it cannot be made), posting fails.
    status open();
    bool on_ui_thread() const;

    // From any thread: runs `task` later on the UI thread, after the tasks posted before it. Fails once the
    // queue has closed; a task that is dropped unrun (the shell closed first) is destroyed on the UI thread.
    status post(ui_task task);

    // Runs `work` on the UI thread and returns its outcome: at once on the UI thread, otherwise posted while
    // the calling thread waits. A call still queued when the shell closes ends with "the window shell is
    // closing".
    status call(std::function<status()> work);

    // UI thread only: runs `task` once, from the queue of the UI thread, after `delay_ms` (a timer of the
    // message window; nothing waits). Dropped unrun when the queue closes first.
    status post_after(UINT delay_ms, ui_task task);

    // Refuses further tasks and drops those still queued. UI thread only.
    void close();

    HWND window() const { return window_; }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run_pending();

    DWORD thread_id_;
    HWND window_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<ui_task> tasks_;
    bool closed_ = false;
    // Delayed tasks by timer (UI thread only).
    std::map<UINT_PTR, ui_task> delayed_;
    UINT_PTR next_timer_ = 1;
};

}  // namespace vesk::win32
