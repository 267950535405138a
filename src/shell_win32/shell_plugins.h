// What the Windows shell hands out as application::opener(): addresses to their default handler, files to the
// file manager.
#pragma once

#include <string_view>

#include "shell_win32/ui_thread.h"
#include "startup/window_shell.h"

namespace vesk::win32 {

// Asked from inside the engine's events (a navigation, a download's end), where the engine allows no modal UI
// and no nested message loop: each request is decided there and then, and what the system then does runs
// later from the UI thread's queue. Success means the request passed and was queued.
class system_opener final : public shell::external_opener {
  public:
    explicit system_opener(ui_thread& ui) : ui_(ui) {}
    status open(std::string_view address) override;
    status reveal(std::string_view path) override;

  private:
    ui_thread& ui_;
};

}  // namespace vesk::win32
