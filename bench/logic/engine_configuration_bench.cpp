// The engine configuration step runs inside the engine's creation callback of every window, before the main
// window's first navigation: it must cost next to nothing beside the engine's own work.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine_configuration.h"
#include "engine/wide_string.h"
#include "fakes/fake_engine.h"
#include "startup/app_record.h"
#include "windows/last_navigation_address.h"

namespace {

using vesk::testing::fake_engine;

constexpr std::string_view origin = "http://vesk.localhost";
const std::wstring default_agent =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    L"Safari/537.36 Edg/120.0.0.0";

// Puts the fake back to a fresh engine instance: no handlers, no calls, the engine's default user agent.
void reset(fake_engine& engine) {
    engine.log.calls.clear();
    engine.webview.navigation_completed_handlers.clear();
    engine.webview.permission_handlers.clear();
    engine.webview.navigations.clear();
    engine.settings.user_agent = default_agent;
}

void configure_window(benchmark::State& state, bool start_navigation) {
    fake_engine engine;
    const auto& record = vesk::builtin_app_record();
    for (auto _ : state) {
        reset(engine);
        vesk::engine::configure_engine(&engine.controller, &engine.environment, record, start_navigation,
                                       origin);
        benchmark::DoNotOptimize(engine.webview.navigations.data());
    }
}

void BM_ConfigureMainWindow(benchmark::State& state) {
    configure_window(state, true);
}
BENCHMARK(BM_ConfigureMainWindow);

void BM_ConfigurePopUpWindow(benchmark::State& state) {
    configure_window(state, false);
}
BENCHMARK(BM_ConfigurePopUpWindow);

// The reset alone, to read the step's own cost off the figures above.
void BM_ResetFakeOnly(benchmark::State& state) {
    fake_engine engine;
    for (auto _ : state) {
        reset(engine);
        benchmark::DoNotOptimize(engine.log.calls.data());
    }
}
BENCHMARK(BM_ResetFakeOnly);

// One failed load through the registered watcher: the redirect to the offline page.
void BM_WatcherRedirect(benchmark::State& state) {
    fake_engine engine;
    vesk::engine::configure_engine(&engine.controller, &engine.environment, vesk::builtin_app_record(), false,
                                   origin);
    const std::string address(vesk::builtin_app_record().start_address);
    engine.webview.source = vesk::utf8_to_wide(address);
    vesk::record_last_navigation(address);
    vesk::testing::fake_navigation_completed_args failed(
        engine.log, false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
    for (auto _ : state) {
        engine.log.calls.clear();
        engine.webview.navigations.clear();
        benchmark::DoNotOptimize(engine.raise_navigation_completed(&failed));
    }
}
BENCHMARK(BM_WatcherRedirect);

}  // namespace
