// What a person is told when the program stops at start and cannot count on standard error being read (a
// program started from the desktop has nowhere to write it): in Spanish, what happened and what to do, with
// the technical line (the one written to standard error) beneath. The shells show it (shell_entry.h).
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Why the Windows program cannot start when no WebView2 runtime is found (the loader's error).
inline constexpr std::string_view runtime_missing_reason =
    "the WebView2 runtime is missing: install the Evergreen WebView2 runtime";
// Where a person gets the runtime: its installer's permanent address.
inline constexpr std::string_view runtime_download_address =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

struct fatal_notice {
    std::string title;    // the program's name
    std::string heading;  // what happened
    std::string advice;   // what to do
    std::string detail;   // "Detalle técnico: " + the technical line
};

fatal_notice notice_for_fatal_stop(std::string_view technical_line);

}  // namespace vesk
