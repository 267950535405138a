// A deterministic corpus of addresses such as the program meets them: service pages with queries, payment
// checkouts, foreign sites, mailto and tel links, and a few internationalised hosts.
#pragma once

#include <string>
#include <vector>

namespace vesk::bench {

std::vector<std::string> address_corpus(std::size_t count);

}  // namespace vesk::bench
