// Building the built-in settings: alone, and as start-up does it, on a new thread with an 8 MiB stack.
#include <benchmark/benchmark.h>

#include <optional>

#include "startup/builtin_settings.h"
#include "startup/sized_stack_thread.h"
#include "startup/start_up.h"

namespace {

void settings_build(benchmark::State& state) {
    for (auto _ : state) {
        vesk::result<vesk::builtin_settings> settings = vesk::build_builtin_settings();
        benchmark::DoNotOptimize(settings);
    }
}

void settings_build_on_settings_thread(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<vesk::result<vesk::builtin_settings>> built;
        const vesk::status started = vesk::run_on_sized_stack(
            vesk::settings_stack_bytes, [&built] { built.emplace(vesk::build_builtin_settings()); });
        benchmark::DoNotOptimize(started);
        benchmark::DoNotOptimize(built);
    }
}

}  // namespace

BENCHMARK(settings_build);
BENCHMARK(settings_build_on_settings_thread);
