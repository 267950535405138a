// The Windows window shell's entry. Windows with their WebView2 web views are not part of this build yet, so
// building the shell fails with a clear message (start-up reports it and ends with status 101) instead of the
// program failing to link.
#include "startup/shell_entry.h"

namespace vesk::shell {

result<std::unique_ptr<instance>> build_shell(builtin_settings, builder) {
    return error{"the Windows window shell is not available in this build"};
}

}  // namespace vesk::shell
