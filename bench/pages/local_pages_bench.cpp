// Serving each entry of the embedded page set, and what keeping a decompressed copy would save instead.
#include <benchmark/benchmark.h>

#include <string>

#include "pages/local_pages.h"

namespace {

void serve_path(benchmark::State& state, const std::string& path) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        vesk::pages::served_page page = vesk::pages::serve(path);
        bytes = page.body.size();
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The alternative to decompressing on each request: copying a kept body into the answer.
void copy_kept_body(benchmark::State& state, const std::string& path) {
    const std::string kept = vesk::pages::serve(path).body;
    for (auto _ : state) {
        std::string body = kept;
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kept.size()));
}

const std::string offline_address_path = "/index.html";
const std::string long_path = "/" + std::string(100 * 1024, 'a');

BENCHMARK_CAPTURE(serve_path, page, offline_address_path);
BENCHMARK_CAPTURE(serve_path, root, std::string("/"));
BENCHMARK_CAPTURE(serve_path, logo, std::string("/logo.png"));
BENCHMARK_CAPTURE(serve_path, unknown_100k_path, long_path);
BENCHMARK_CAPTURE(copy_kept_body, page, offline_address_path);
BENCHMARK_CAPTURE(copy_kept_body, logo, std::string("/logo.png"));

}  // namespace
