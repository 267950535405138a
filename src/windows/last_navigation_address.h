// The address of the latest navigation judged in any window: one value for the whole process, written by the
// navigation policy before it answers and compared by the load-completion watcher.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

void record_last_navigation(std::string address);
bool equals_last_navigation(std::string_view address);
std::string last_navigation();

}  // namespace vesk
