// The URL Standard's host parser and host serializer in one step: the result is the serialised host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::url::detail {

// Parses a host as it appears between the authority delimiters. special selects domain parsing (percent-
// decoding, IDNA, IPv4); a host of a URL that is not special is opaque. "[...]" is an IPv6 address in both
// cases. Returns the serialised host ("example.com", "192.0.2.1", "[2001:db8::1]", an opaque host or ""),
// nullopt on failure. input must be well-formed UTF-8.
std::optional<std::string> parse_host(std::string_view input, bool special);

// Domain to ASCII with beStrict false, on well-formed UTF-8: ASCII lower-casing for an ASCII domain, UTS #46
// through ICU otherwise; then the empty result and forbidden domain code points fail.
std::optional<std::string> domain_to_ascii_checked(std::string_view domain);

}  // namespace vesk::url::detail
