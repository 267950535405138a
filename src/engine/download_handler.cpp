/*
 * Allows every download unchanged and, once one succeeds with a known final path, asks the opener
 * to reveal it, ignoring the result.
 */
#include "engine/download_handler.h"

namespace vesk::engine {

bool on_download_starting(std::string_view /*address*/, std::string& /*proposed_path*/) {
    return true;
}

void on_download_finished(std::string_view /*address*/, const std::optional<std::string>& final_path,
                          bool success, shell::external_opener& opener) {
    if (!success || !final_path) return;
    (void)opener.reveal(*final_path);
}

}  // namespace vesk::engine
