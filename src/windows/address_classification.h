// Decides whether an address is shown inside the program's windows or handed to the operating system.
#pragma once

#include <string_view>

#include "url/url.h"

namespace vesk {

enum class address_category { in_app, external };

// The payment providers whose pages stay inside the program, in the order they are tried.
extern const std::string_view payment_domains[7];

// host equals domain, or ends with "." + domain; byte for byte on the canonical host.
bool host_matches(std::string_view host, std::string_view domain);

// host matches an entry of the built-in service host list.
bool is_service_host(std::string_view host);

address_category classify(const url::url_record& address);

}  // namespace vesk
