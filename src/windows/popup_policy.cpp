#include "windows/popup_policy.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "startup/detached_thread.h"
#include "windows/address_classification.h"
#include "windows/external_opening.h"
#include "windows/window_factory.h"

namespace vesk {
namespace {

std::atomic<std::uint32_t> secondary_window_counter{1};

// The workers still using the application. The shell they use must outlive them: the program waits for
// them before it takes the shell down.
struct running_workers {
    std::mutex mutex;
    std::condition_variable none_left;
    unsigned count = 0;
};

// Never destroyed: a detached worker may still be inside its last notification when the process's static
// objects are torn down (a test that never awaits its workers ends that way), and a destroyed condition
// variable cannot be notified.
running_workers& workers() {
    static running_workers* const instance = new running_workers;
    return *instance;
}

void worker_done() {
    std::lock_guard lock(workers().mutex);
    if (--workers().count == 0) workers().none_left.notify_all();
}

void start_popup_worker(shell::application& app, url::url_record address) {
    {
        std::lock_guard lock(workers().mutex);
        ++workers().count;
    }
    // When the system has no thread to spare the pop-up is dropped, as a failed window would be: nobody waits
    // for the worker's outcome, so neither error has anywhere to go.
    const status started = start_detached_thread([&app, address = std::move(address)]() mutable {
        const std::string label = secondary_window_label(take_secondary_window_number());
        (void)build_app_window(app, label, std::move(address));
        worker_done();
    });
    if (!started) worker_done();
}

}  // namespace

shell::popup_answer answer_popup(shell::application& app, const url::url_record& address,
                                 const shell::request_origin& origin) {
    if (classify(address) == address_category::in_app) {
        start_popup_worker(app, address);
    } else {
        open_externally(app.opener(), address, url::serialize(address), origin);
    }
    return shell::popup_answer::deny;
}

shell::new_window_hook popup_policy(shell::application& app) {
    return [&app](const url::url_record& address, const shell::popup_features&,
                  const shell::request_origin& origin) { return answer_popup(app, address, origin); };
}

void await_popup_workers() {
    std::unique_lock lock(workers().mutex);
    workers().none_left.wait(lock, [] { return workers().count == 0; });
}

std::uint32_t take_secondary_window_number() {
    return secondary_window_counter.fetch_add(1, std::memory_order_relaxed);
}

std::string secondary_window_label(std::uint32_t number) {
    return "ventana-" + std::to_string(number);
}

}  // namespace vesk
