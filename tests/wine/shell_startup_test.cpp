// The real kolvarine-desktop.exe on a machine without the WebView2 runtime (Wine has none): start-up stops
// with the set-up failure, the engine's error on standard error, no window left behind and status 101.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

struct run_outcome {
    DWORD status = 0;
    std::string error_output;
};

// Runs the program to its end with its standard error in a pipe (standard input and output are NUL).
run_outcome run_program(const std::wstring& program) {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = write_end;
    PROCESS_INFORMATION info{};
    std::wstring command_line = L"\"" + program + L"\"";
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(write_end);
    CloseHandle(nul);
    run_outcome outcome;
    if (!started) {
        ADD_FAILURE() << "the program cannot be started: error " << GetLastError();
        CloseHandle(read_end);
        return outcome;
    }
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        outcome.error_output.append(buffer, read);
    CloseHandle(read_end);
    if (WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 1);
        ADD_FAILURE() << "the program did not end";
    }
    GetExitCodeProcess(info.hProcess, &outcome.status);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return outcome;
}

TEST(shell_startup, without_the_webview2_runtime_the_program_stops_with_the_engine_error_and_status_101) {
    const run_outcome outcome = run_program(desktop_program());
    EXPECT_EQ(outcome.status, 101u);
    const std::string prefix = "Failed to setup app: ";
    ASSERT_EQ(outcome.error_output.rfind(prefix, 0), 0u) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find("WebView2Loader.dll"), std::string::npos) << outcome.error_output;
    // One line, nothing else.
    EXPECT_EQ(outcome.error_output.find('\n'), outcome.error_output.size() - 1) << outcome.error_output;
    // No application window and no reactivation window outlive the process.
    EXPECT_EQ(FindWindowW(win32::app_window_class, nullptr), nullptr);
    EXPECT_EQ(FindWindowW(L"cl.kolvarine.vesk-sic", nullptr), nullptr);
}

}  // namespace
}  // namespace vesk::test
