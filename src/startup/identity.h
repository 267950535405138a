// The program's identity: one value each, used wherever the program names itself. The values come from the
// build (cmake/VeskIdentity.cmake), which gives the same ones to the version resource and the packages.
#pragma once

#include <string_view>

#include "build_identity.h"

namespace vesk::identity {

inline constexpr std::string_view product_name = VESK_PRODUCT_NAME;
inline constexpr std::string_view version = VESK_VERSION;
inline constexpr std::string_view application_identifier = VESK_APP_ID;
inline constexpr std::string_view package_name = VESK_PACKAGE_NAME;
inline constexpr std::string_view publisher = VESK_PUBLISHER;
inline constexpr std::string_view description = VESK_DESCRIPTION;

}  // namespace vesk::identity
