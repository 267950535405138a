// The media type of a served file, recognised from its bytes.
#pragma once

#include <string_view>

namespace vesk::pages {

inline constexpr std::string_view html_type = "text/html";
inline constexpr std::string_view png_type = "image/png";
inline constexpr std::string_view unknown_type = "application/octet-stream";

// An HTML document by its opening markup, a PNG by its signature; the name's extension decides only for bytes
// that are neither.
std::string_view sniff_content_type(std::string_view bytes, std::string_view name);

}  // namespace vesk::pages
