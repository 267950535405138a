// The real kolvarine-desktop.exe on a machine without the WebView2 runtime (Wine has none): start-up stops
// with the set-up failure, the engine's error on standard error, no window left behind and status 101.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "shell_win32/host_window.h"

namespace vesk::test {
namespace {

// The program's path as Windows sees it: Wine shows the Linux root as drive Z:.
std::wstring desktop_program() {
    std::wstring path = L"Z:" VESK_DESKTOP_PROGRAM;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

TEST(shell_startup, without_the_webview2_runtime_the_program_stops_with_the_engine_error_and_status_101) {
    child_process program = start_child(desktop_program(), {}, nullptr, child_streams::error_only);
    ASSERT_NE(program.process, nullptr) << "the program cannot be started: error " << GetLastError();
    const std::string error_output = program.read_all();
    EXPECT_EQ(program.wait(30000), std::optional<DWORD>(101u));
    const std::string prefix = "Failed to setup app: ";
    ASSERT_EQ(error_output.rfind(prefix, 0), 0u) << error_output;
    EXPECT_NE(error_output.find("WebView2Loader.dll"), std::string::npos) << error_output;
    // One line, nothing else.
    EXPECT_EQ(error_output.find('\n'), error_output.size() - 1) << error_output;
    // No application window and no reactivation window outlive the process.
    EXPECT_EQ(FindWindowW(win32::app_window_class, nullptr), nullptr);
    EXPECT_EQ(FindWindowW(L"cl.kolvarine.vesk-sic", nullptr), nullptr);
}

}  // namespace
}  // namespace vesk::test
