/*
 * Starts a second process with its standard streams wired to pipes, NUL or nothing, and reads and
 * writes those streams from this side. start_child builds the quoted command line and the
 * inheritable handles, hands the child its ends, and closes this side's copies of them. The
 * returned child_process owns the process handle and this side's pipe ends. Its destructor closes
 * them and ends a child that is still running.
 */
#include "child_process.h"

#include <utility>

namespace vesk::test {
namespace {

// Both null and INVALID_HANDLE_VALUE mean no handle. Resetting to nullptr makes a second call
// harmless, as when the destructor follows close_input.
void close_handle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

// Each handle is swapped for nullptr, so the moved-from object's destructor closes and terminates
// nothing.
child_process::child_process(child_process&& other) noexcept
    : process(std::exchange(other.process, nullptr)),
      input(std::exchange(other.input, nullptr)),
      output(std::exchange(other.output, nullptr)) {}

child_process& child_process::operator=(child_process&& other) noexcept {
    if (this != &other) {
        // Running the destructor first closes this object's pipes and ends its own child before it
        // takes over the other's handles.
        this->~child_process();
        process = std::exchange(other.process, nullptr);
        input = std::exchange(other.input, nullptr);
        output = std::exchange(other.output, nullptr);
    }
    return *this;
}

child_process::~child_process() {
    // The pipes are closed before any wait, so a child blocked on its input sees end of file.
    close_handle(input);
    close_handle(output);
    if (process != nullptr) {
        // A test that failed half-way must not leave its probe behind.
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
        close_handle(process);
    }
}

// Reads one byte per call so that no byte past the newline is taken from the pipe for the next
// call. An empty line followed by '\n' returns "", while end of file with nothing read returns
// nullopt.
std::optional<std::string> child_process::read_line() {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (ReadFile(output, &c, 1, &read, nullptr) && read == 1) {
        if (c == '\n') return line;
        if (c != '\r') line.push_back(c);
    }
    if (line.empty()) return std::nullopt;
    return line;
}

std::string child_process::read_all() {
    std::string all;
    char buffer[512];
    DWORD read = 0;
    // ReadFile fails or reports 0 only once every writer of the pipe has closed it, which is why
    // start_child closes its copy of the child's end.
    while (ReadFile(output, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        all.append(buffer, read);
    return all;
}

std::string child_process::read_available() {
    std::string all;
    char buffer[512];
    DWORD waiting = 0;
    DWORD read = 0;
    // Reading no more than PeekNamedPipe reports keeps ReadFile from blocking: with 700 bytes
    // waiting it reads 512, then 188, then stops when nothing is left.
    while (PeekNamedPipe(output, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
           ReadFile(output, buffer, waiting < sizeof(buffer) ? waiting : sizeof(buffer), &read, nullptr) &&
           read > 0) {
        all.append(buffer, read);
    }
    return all;
}

void child_process::close_input() {
    close_handle(input);
}

std::optional<DWORD> child_process::wait(DWORD milliseconds) {
    // A timeout and a failed wait both return nullopt.
    if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return status;
}

std::wstring probe_path() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    // The path keeps everything up to and including the last separator. With no separator, npos +
    // 1 wraps to 0, so only the probe's file name is left.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"win32_probe.exe";
}

std::wstring quote_argument(const std::wstring& argument) {
    // An empty argument falls through and becomes "".
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
        // "a\\\"b".
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

child_process start_child(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const wchar_t* directory, child_streams streams) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto nul = [&inheritable](DWORD access) {
        return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                           nullptr);
    };
    const auto pipe_to_us = [&inheritable](HANDLE& ours, HANDLE& theirs) {
        CreatePipe(&ours, &theirs, &inheritable, 0);
        // This side's end must not be inherited, or the child would hold its own pipe open and
        // read_all would never see end of file.
        SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    };
    child_process child;
    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    HANDLE child_error = nullptr;
    switch (streams) {
        case child_streams::piped:
            CreatePipe(&child_input, &child.input, &inheritable, 0);
            SetHandleInformation(child.input, HANDLE_FLAG_INHERIT, 0);
            pipe_to_us(child.output, child_output);
            DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                            &child_error, 0, TRUE, DUPLICATE_SAME_ACCESS);
            break;
        case child_streams::silent:
            child_input = nul(GENERIC_READ);
            child_output = nul(GENERIC_WRITE);
            child_error = nul(GENERIC_WRITE);
            break;
        case child_streams::error_only:
            child_input = nul(GENERIC_READ);
            child_output = nul(GENERIC_WRITE);
            pipe_to_us(child.output, child_error);
            break;
        // With STARTF_USESTDHANDLES set, all three handles stay null.
        case child_streams::none:
            break;
    }

    std::wstring command_line = quote_argument(program);
    for (const auto& argument : arguments)
        command_line += L" " + quote_argument(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_error;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance must
    // be TRUE for the child to get the stream handles.
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        child.process = info.hProcess;
    }
    // The child holds its own copies now. If the start failed, process stays null and the
    // destructor closes this side's pipe ends.
    close_handle(child_input);
    close_handle(child_output);
    close_handle(child_error);
    return child;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    // Digits are taken in pairs, and a trailing odd digit is dropped. std::stoi throws on a pair
    // with no hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The first call only measures the output, and the second one fills it. The empty input
    // returns early because the API fails on a zero length.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

}  // namespace vesk::test
