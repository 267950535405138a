// The program's identity: one value each, used wherever the program names itself.
#pragma once

#include <string_view>

namespace vesk::identity {

inline constexpr std::string_view product_name = "Kolvarine Vesk";
inline constexpr std::string_view version = "1.0.0";
inline constexpr std::string_view application_identifier = "cl.kolvarine.vesk";
inline constexpr std::string_view package_name = "kolvarine-desktop";
inline constexpr std::string_view publisher = "Kolvarine Studio SPA";
inline constexpr std::string_view description = "App de escritorio de Kolvarine Vesk y Kolvarine Ordas";

}  // namespace vesk::identity
