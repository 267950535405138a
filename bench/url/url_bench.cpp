// Parse + classify, side by side with libcurl's URL API (curl_url_set of the whole URL, then its scheme and
// host, then the same host test) over the same corpus.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "address_corpus.h"
#include "url/url.h"
#include "windows/address_classification.h"

namespace {

const std::vector<std::string>& corpus() {
    // Built once on first use, so both benchmarks walk the same 4000 addresses.
    static const std::vector<std::string> addresses = vesk::bench::address_corpus(4000);
    return addresses;
}

void vesk_parse_and_classify(benchmark::State& state) {
    const auto& addresses = corpus();
    for (auto _ : state) {
        int in_app = 0;
        for (const std::string& address : addresses) {
            const auto url = vesk::url::parse(address);
            // Addresses that fail to parse still count toward the items processed but never as
            // in-app.
            if (url && vesk::classify(*url) == vesk::address_category::in_app) ++in_app;
        }
        benchmark::DoNotOptimize(in_app);
    }
    // Items are addresses, so the rate reads as addresses per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}
BENCHMARK(vesk_parse_and_classify);

// The same host test on curl's scheme and host text.
bool curl_in_app(const char* scheme, const char* host) {
    const std::string_view s = scheme;
    // These schemes count as in-app with no host test; any scheme other than http and https is
    // out.
    if (s == "about" || s == "blob" || s == "data") return true;
    if (s != "http" && s != "https") return false;
    return vesk::is_service_host(host) || [&] {
        for (const std::string_view domain : vesk::payment_domains) {
            if (vesk::host_matches(host, domain)) return true;
        }
        return false;
    }();
}

void curl_parse_and_classify(benchmark::State& state) {
    const auto& addresses = corpus();
    // One handle serves every address; each curl_url_set of the whole URL replaces its contents.
    CURLU* handle = curl_url();
    for (auto _ : state) {
        int in_app = 0;
        for (const std::string& address : addresses) {
            // CURLU_NON_SUPPORT_SCHEME lets schemes such as mailto and tel parse even without a
            // handler in this libcurl; a failed parse skips the address.
            if (curl_url_set(handle, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
                continue;
            }
            char* scheme = nullptr;
            char* host = nullptr;
            if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && curl_in_app(scheme, host)) {
                ++in_app;
            }
            // curl_free accepts null, so both are freed whether or not their get succeeded.
            curl_free(scheme);
            curl_free(host);
        }
        benchmark::DoNotOptimize(in_app);
    }
    curl_url_cleanup(handle);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}
BENCHMARK(curl_parse_and_classify);

}  // namespace

BENCHMARK_MAIN();
