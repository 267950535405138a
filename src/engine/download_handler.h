// Downloads run to the location the engine proposes, without the engine's own download interface, and each
// completed download is shown in the system file manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startup/window_shell.h"

namespace vesk::engine {

// Start of a download: always allowed, to the proposed path unchanged, whatever its address.
bool on_download_starting(std::string_view address, std::string& proposed_path);

// End of a download (completed or interrupted): a completed download with a final path is revealed; a failed
// reveal (the file moved or deleted meanwhile) is ignored like an interrupted download.
void on_download_finished(std::string_view address, const std::optional<std::string>& final_path,
                          bool success, shell::external_opener& opener);

}  // namespace vesk::engine
