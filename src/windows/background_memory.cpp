#include "windows/background_memory.h"

#include "engine/com_ptr.h"

namespace vesk::windows {
namespace {

// An engine older than the memory target (or a controller without its engine instance) is left as it is: the
// level is a hint, and nothing else depends on it.
void ask_engine(ICoreWebView2Controller* controller, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    if (controller == nullptr) return;
    com_ptr<ICoreWebView2> webview;
    if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) return;
    if (const auto target = webview.query<ICoreWebView2_19>()) target->put_MemoryUsageTargetLevel(level);
}

}  // namespace

delay_timer window_sight_changed(background_memory& memory, bool out_of_sight,
                                 ICoreWebView2Controller* controller) {
    if (memory.out_of_sight == out_of_sight) return delay_timer::unchanged;
    memory.out_of_sight = out_of_sight;
    if (out_of_sight) return delay_timer::start;
    if (memory.lowered) {
        memory.lowered = false;
        ask_engine(controller, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
    }
    return delay_timer::stop;
}

void background_delay_elapsed(background_memory& memory, ICoreWebView2Controller* controller) {
    if (!memory.out_of_sight || memory.lowered) return;
    memory.lowered = true;
    ask_engine(controller, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
}

}  // namespace vesk::windows
