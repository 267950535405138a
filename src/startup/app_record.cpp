#include "startup/app_record.h"

#include <array>

#include "startup/identity.h"

namespace vesk {
namespace {

// VESK_SERVICE_HOST is a build setting, checked at configure time to be a bare lower-case host name.
constexpr std::array<std::string_view, 1> service_hosts{VESK_SERVICE_HOST};
constexpr app_record record{identity::product_name, service_hosts, "https://" VESK_SERVICE_HOST "/dashboard"};

}  // namespace

const app_record& builtin_app_record() {
    return record;
}

}  // namespace vesk
