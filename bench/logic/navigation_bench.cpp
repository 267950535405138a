// One navigation decision as the shell drives it: parse the address, classify it, record it as the last
// navigation address and answer (handing external ones to an opener that does nothing).
#include <benchmark/benchmark.h>

#include <string>

#include "startup/window_shell.h"
#include "windows/address_classification.h"
#include "windows/navigation_policy.h"

namespace {

struct idle_opener final : vesk::shell::external_opener {
    vesk::status open(std::string_view) override { return {}; }
    vesk::status reveal(std::string_view) override { return {}; }
};

// A link the user clicked in the page.
constexpr vesk::shell::request_origin clicked{.user_gesture = true, .top_level_document = true};

void decide(benchmark::State& state, const std::string& address) {
    idle_opener opener;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::judge_navigation(opener, address, clicked));
    }
}

void navigation_in_app(benchmark::State& state) {
    decide(state, "https://" VESK_SERVICE_HOST "/dashboard/ventas?desde=2024-01-01&hasta=2024-12-31#resumen");
}

void navigation_payment(benchmark::State& state) {
    decide(state, "https://www." + std::string(vesk::payment_domains[1]) +
                      "/checkout/v1/redirect?pref_id=123456789-abcdef");
}

void navigation_external(benchmark::State& state) {
    decide(state, "https://example.com/articulo/una-nota-larga-con-varias-palabras?utm_source=dashboard");
}

}  // namespace

BENCHMARK(navigation_in_app);
BENCHMARK(navigation_payment);
BENCHMARK(navigation_external);
