// Percent-decoding of a request path.
#pragma once

#include <string>
#include <string_view>

namespace vesk::pages {

// Each "%" followed by two hexadecimal digits becomes that byte; any other "%" stays as it is. The result may
// hold any byte, NUL included.
std::string percent_decode(std::string_view text);

}  // namespace vesk::pages
