// Where the program's own pages are served. Windows serves them under an http origin on a *.localhost name
// (a secure context that never reaches DNS); WebKitGTK cannot intercept http, so Linux serves them under a
// custom scheme registered as local.
#pragma once

#include <string_view>

namespace vesk {

inline constexpr std::string_view local_page_host = "vesk.localhost";
inline constexpr std::string_view local_page_scheme = "vesk";

inline constexpr std::string_view windows_local_page_origin = "http://vesk.localhost";
inline constexpr std::string_view linux_local_page_origin = "vesk://vesk.localhost";

}  // namespace vesk
