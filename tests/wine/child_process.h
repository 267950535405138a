// Starting the test probe (win32_probe.exe) as a real second process and talking to it through its standard
// input and output.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::test {

struct child_process {
    HANDLE process = nullptr;
    HANDLE input = nullptr;   // the child's stdin; closing it gives the child end of file
    HANDLE output = nullptr;  // the child's stdout, or its stderr with child_streams::error_only
    child_process() = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    child_process(child_process&& other) noexcept;
    child_process& operator=(child_process&& other) noexcept;
    ~child_process();

    // One line of the child's output without its line end; nothing at end of file.
    std::optional<std::string> read_line();
    // Everything the child writes until it closes its output.
    std::string read_all();
    // What the child's output holds now, without waiting: for a child that has ended while a program it
    // started (a Wine service) may still hold the output open.
    std::string read_available();
    void close_input();
    // The exit status, or nothing when the child has not ended within `milliseconds`.
    std::optional<DWORD> wait(DWORD milliseconds);
};

// The path of win32_probe.exe, which is built beside the test program.
std::wstring probe_path();

// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& argument);

// Which of the child's standard streams this process holds.
enum class child_streams {
    piped,       // input and output are pipes (child_process::input, ::output); errors go to ours
    silent,      // all three are NUL: for children that leave programs of their own running, which would
                 // otherwise hold this test's output open
    error_only,  // input and output are NUL; its errors come through child_process::output
    none,        // no standard handles at all, as a program started from the desktop has
};

// Runs `program` with `arguments`; `directory` is its working directory (nullptr: this process's).
child_process start_child(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const wchar_t* directory = nullptr, child_streams streams = child_streams::piped);

// Turns the probe's hex-encoded fields back into bytes.
std::string from_hex(const std::string& hex);

// Windows and UTF-8 text.
std::string utf8(const std::wstring& wide);
std::wstring wide(const std::string& utf8);

}  // namespace vesk::test
