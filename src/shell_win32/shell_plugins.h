// What the Windows shell hands out as application::opener(): addresses to their default handler, files to the
// file manager.
#pragma once

#include <string_view>

#include "startup/window_shell.h"

namespace vesk::win32 {

class system_opener final : public shell::external_opener {
  public:
    status open(std::string_view address) override;
    status reveal(std::string_view path) override;
};

}  // namespace vesk::win32
