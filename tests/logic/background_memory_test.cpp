/*
 * Tests background_memory, the rule that lowers the engine's memory target only after a window has
 * stayed out of sight for a delay, and sets it back to normal when the window is seen again.
 * window_sight_changed reports each change and returns what the shell should do with its delay
 * timer. background_delay_elapsed is called when that timer fires. Each story replays its
 * happenings against a fresh fake engine and checks, moment by moment, the timer instruction and
 * the level the engine received. A second test shows that the timer rule still runs when the
 * engine cannot take a level or does not exist yet.
 */
#include "windows/background_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_engine.h"

namespace vesk::windows {
namespace {

using testing::fake_engine;
using testing::query_answer;

// Short name for the low memory target, compared against in level_name.
constexpr auto low = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW;

// One thing that happens to a window, and what the shell and the engine must see from it.
enum class happening { hidden, shown, delay_over };

struct moment {
    happening what;
    delay_timer timer;                // what the shell is told to do with its timer (delay_over: nothing)
    std::vector<std::string> levels;  // the levels the engine is asked for, in order
};

// Any level other than low prints as normal, which is enough because the stories expect only these
// two.
std::string level_name(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    return level == low ? "low" : "normal";
}

TEST(BackgroundMemory, TheEngineIsLoweredOnlyAfterTheDelayOutOfSightAndRestoredWhenSeen) {
    using h = happening;
    using t = delay_timer;
    // Each story is a sequence of moments on one window. The third story shows that a timer firing
    // after the window came back is ignored, while a later stay out of sight starts over and still
    // lowers.
    const struct {
        const char* name;
        std::vector<moment> moments;
    } stories[] = {
        {"minimised past the delay, then restored",
         {{h::hidden, t::start, {}},
          {h::delay_over, t::unchanged, {"low"}},
          {h::shown, t::stop, {"normal"}}}},
        {"restored before the delay: the engine never hears of it",
         {{h::hidden, t::start, {}}, {h::shown, t::stop, {}}, {h::delay_over, t::unchanged, {}}}},
        {"a timer that fires late after the window came back does nothing",
         {{h::hidden, t::start, {}},
          {h::shown, t::stop, {}},
          {h::delay_over, t::unchanged, {}},
          {h::hidden, t::start, {}},
          {h::delay_over, t::unchanged, {"low"}}}},
        {"repeated reports of the same sight change nothing",
         {{h::shown, t::unchanged, {}},
          {h::hidden, t::start, {}},
          {h::hidden, t::unchanged, {}},
          {h::delay_over, t::unchanged, {"low"}},
          {h::delay_over, t::unchanged, {}},
          {h::hidden, t::unchanged, {}},
          {h::shown, t::stop, {"normal"}},
          {h::shown, t::unchanged, {}}}},
        {"a second stay out of sight lowers again",
         {{h::hidden, t::start, {}},
          {h::delay_over, t::unchanged, {"low"}},
          {h::shown, t::stop, {"normal"}},
          {h::hidden, t::start, {}},
          {h::delay_over, t::unchanged, {"low"}}}},
    };
    for (const auto& story : stories) {
        SCOPED_TRACE(story.name);
        fake_engine engine;
        background_memory memory;
        for (std::size_t i = 0; i < story.moments.size(); ++i) {
            SCOPED_TRACE("moment " + std::to_string(i));
            const moment& m = story.moments[i];
            // The call log and the last level are cleared before each moment, so each expectation
            // counts only what that moment caused.
            engine.log.calls.clear();
            engine.webview.memory_level.reset();
            // delay_over returns no timer instruction, so its expectation is always unchanged.
            delay_timer timer = delay_timer::unchanged;
            if (m.what == happening::delay_over) {
                background_delay_elapsed(memory, &engine.controller);
            } else {
                timer = window_sight_changed(memory, m.what == happening::hidden, &engine.controller);
            }
            EXPECT_EQ(timer, m.timer);
            std::vector<std::string> levels;
            if (engine.webview.memory_level) levels.push_back(level_name(*engine.webview.memory_level));
            EXPECT_EQ(levels, m.levels);
        }
        // Once a story ends, the fake must hold no references beyond its own, so every engine
        // object the rule obtained was released.
        EXPECT_TRUE(engine.only_own_references());
    }
}

// Every failure case still gets start on hiding and stop on showing, but no level reaches the
// engine and no reference is left behind.
TEST(BackgroundMemory, AnEngineWithoutTheMemoryTargetOrWithoutAnEngineInstanceIsLeftAlone) {
    const struct {
        const char* name;
        query_answer memory_target;
        bool webview_is_null;
        const char* failing_call;
    } cases[] = {
        {"older runtime", query_answer::refused, false, nullptr},
        {"query succeeds without an object", query_answer::null_object, false, nullptr},
        {"controller without its engine instance", query_answer::offered, true, nullptr},
        {"engine instance cannot be had", query_answer::offered, false, "get_CoreWebView2"},
        {"the engine refuses the level", query_answer::offered, false, "put_MemoryUsageTargetLevel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_engine engine;
        engine.webview.memory_target = c.memory_target;
        engine.controller.webview_is_null = c.webview_is_null;
        // The failures map makes the named call return E_FAIL.
        if (c.failing_call != nullptr) engine.log.failures[c.failing_call] = E_FAIL;
        background_memory memory;
        EXPECT_EQ(window_sight_changed(memory, true, &engine.controller), delay_timer::start);
        background_delay_elapsed(memory, &engine.controller);
        EXPECT_EQ(window_sight_changed(memory, false, &engine.controller), delay_timer::stop);
        EXPECT_FALSE(engine.webview.memory_level.has_value());
        EXPECT_TRUE(engine.only_own_references());
    }
    // Before the engine exists the rule still runs; the level simply reaches no one.
    background_memory memory;
    EXPECT_EQ(window_sight_changed(memory, true, nullptr), delay_timer::start);
    background_delay_elapsed(memory, nullptr);
    EXPECT_EQ(window_sight_changed(memory, false, nullptr), delay_timer::stop);
}

}  // namespace
}  // namespace vesk::windows
