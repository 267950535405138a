// Text between the program (UTF-8) and the engine (wide strings: UTF-16 on Windows, UTF-32 elsewhere).
// Neither direction fails: what cannot be decoded becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Each maximal ill-formed subpart of the UTF-8 becomes one U+FFFD.
std::wstring utf8_to_wide(std::string_view utf8);

// Unpaired surrogates, and values beyond U+10FFFF, become U+FFFD.
std::string wide_to_utf8(std::wstring_view wide);

}  // namespace vesk
