// UTS #46 ToASCII through ICU, for domains that hold non-ASCII characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::url::detail {

// Whether ICU's IDNA functions can be used: always on Linux (linked); on Windows when the system's icu.dll
// (Windows 10 1903 and later) could be loaded.
bool icu_idna_available();

// UTS #46 ToASCII with CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false,
// Transitional_Processing false and VerifyDnsLength false, on a well-formed UTF-8 domain. nullopt when
// ToASCII records an error, or when ICU is unavailable.
std::optional<std::string> icu_to_ascii(std::string_view utf8_domain);

}  // namespace vesk::url::detail
