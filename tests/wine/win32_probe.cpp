// A second program for the Win32 tests, started by them as a real process:
//   win32_probe instance IDENTIFIER COUNT [ARGS...]
//       runs the single-instance check for IDENTIFIER and prints its role ("first", "independent",
//       "forwarded"). A first instance then prints one line "start =HEX(cwd) =HEX(arg)..." per second start
//       it receives and ends after COUNT of them; an independent one ends at end of input; a forwarded one
//       ends at once with status 0. Nothing runs longer than 30 s.
//   win32_probe reveal PATH
//       shows PATH in the file manager: status 0, 2 for "path doesn't exist", 1 for another failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell_win32/single_instance.h"
#include "shell_win32/system_open.h"

namespace {

constexpr UINT give_up_after_ms = 30000;

std::string utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[(static_cast<unsigned char>(c) >> 4) & 0xF]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run_instance(const std::string& identifier, int count) {
    int received = 0;
    vesk::win32::single_instance guard =
        vesk::win32::start_single_instance(identifier, [&](const vesk::second_start& start) {
            std::string line = "start =" + hex(start.cwd);
            for (const auto& arg : start.args) {
                line += " =";
                line += hex(arg);
            }
            say(line);
            if (++received == count) PostQuitMessage(0);
        });
    switch (guard.role) {
        case vesk::win32::instance_role::forwarded:
            say("forwarded");
            return 0;
        case vesk::win32::instance_role::independent: {
            say("independent");
            char buffer[64];
            DWORD read = 0;
            while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) &&
                   read > 0) {
            }
            vesk::win32::stop_single_instance(guard);
            return 0;
        }
        case vesk::win32::instance_role::first:
            break;
    }
    say(guard.window != nullptr ? "first" : "first-without-window");
    SetTimer(nullptr, 0, give_up_after_ms, nullptr);
    MSG message;
    int status = 0;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
            status = 3;
            break;
        }
        DispatchMessageW(&message);
    }
    vesk::win32::stop_single_instance(guard);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string mode = argc > 1 ? utf8(argv[1]) : "";
    if (mode == "instance" && argc >= 4) return run_instance(utf8(argv[2]), _wtoi(argv[3]));
    if (mode == "reveal" && argc == 3) {
        const vesk::status shown = vesk::win32::reveal_in_file_manager(utf8(argv[2]));
        if (shown) return 0;
        std::fprintf(stderr, "reveal: %s\n", shown.err().message.c_str());
        return shown.err().message == "path doesn't exist" ? 2 : 1;
    }
    std::fputs("usage: win32_probe instance IDENTIFIER COUNT [ARGS...] | reveal PATH\n", stderr);
    return 64;
}
