// UTF-8 helpers for the URL parser. The parser works on scalar value strings; bytes that are not well-formed
// UTF-8 are first decoded the way a browser turns bytes into a string, so every input has one meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::url::detail {

bool is_ascii(std::string_view bytes);

// Offset of the first byte that is not part of well-formed UTF-8, or std::string_view::npos.
std::size_t find_invalid_utf8(std::string_view bytes);

// The Encoding Standard's UTF-8 decode with replacement, re-encoded: each maximal ill-formed subpart becomes
// U+FFFD (EF BF BD); well-formed sequences are kept byte for byte.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace vesk::url::detail
