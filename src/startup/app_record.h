// The built-in application record: the service-specific constants the program's own code reads. Immutable for
// the whole run, so any thread may read it without locking.
#pragma once

#include <span>
#include <string_view>

namespace vesk {

struct app_record {
    std::string_view product_name;
    std::span<const std::string_view> service_hosts;  // bare host names, matched with the host rule
    std::string_view start_address;                   // "https://" + service host + "/dashboard"
};

const app_record& builtin_app_record();

}  // namespace vesk
