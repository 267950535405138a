// The single-instance guard across real processes: the probe runs the guard as the program does.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "shell_win32/host_window.h"
#include "shell_win32/single_instance.h"

namespace vesk::test {
namespace {

constexpr DWORD exit_wait_ms = 20000;

// Each test uses its own names, so no test ever meets another's first instance.
std::string unique_identifier(const char* name) {
    return std::string("cl.kolvarine.vesk.test-") + name + "-" + std::to_string(GetCurrentProcessId());
}

struct received_start {
    std::string cwd;
    std::vector<std::string> args;
};

received_start parse_start(const std::string& line) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    EXPECT_EQ(word, "start");
    received_start start;
    // Every field starts with "=", so an empty one is still a field.
    if (fields >> word) start.cwd = from_hex(word.substr(1));
    while (fields >> word)
        start.args.push_back(from_hex(word.substr(1)));
    return start;
}

child_process start_probe(const std::string& identifier, int count,
                          const std::vector<std::wstring>& extra = {}, const wchar_t* directory = nullptr) {
    std::vector<std::wstring> arguments{L"instance", wide(identifier), std::to_wstring(count)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return start_child(probe_path(), arguments, directory);
}

std::wstring scratch_directory(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring directory = std::wstring(temp) + name;
    CreateDirectoryW(directory.c_str(), nullptr);
    return directory;
}

TEST(single_instance, names_follow_the_identifier) {
    const auto names = win32::make_single_instance_names("cl.kolvarine.vesk");
    EXPECT_EQ(names.mutex, L"cl.kolvarine.vesk-sim");
    EXPECT_EQ(names.window_class, L"cl.kolvarine.vesk-sic");
    EXPECT_EQ(names.window_title, L"cl.kolvarine.vesk-siw");
}

TEST(single_instance, a_second_start_forwards_its_directory_and_arguments_and_ends_with_status_0) {
    const std::string identifier = unique_identifier("forward");
    child_process first = start_probe(identifier, 1);
    ASSERT_NE(first.process, nullptr);
    ASSERT_EQ(first.read_line(), "first");

    const std::wstring directory = scratch_directory(L"vesk-segundo-ñandú");
    const std::vector<std::wstring> extra{L"a|b", L"con espacio", L"ñandú", L""};
    child_process second = start_probe(identifier, 1, extra, directory.c_str());
    ASSERT_NE(second.process, nullptr);
    EXPECT_EQ(second.read_line(), "forwarded");
    EXPECT_EQ(second.wait(exit_wait_ms), DWORD{0});

    const auto line = first.read_line();
    ASSERT_TRUE(line.has_value());
    const received_start start = parse_start(*line);
    EXPECT_EQ(start.cwd, utf8(directory));
    // The program path first, then every argument; "|" inside an argument splits it on arrival.
    const std::vector<std::string> expected{utf8(probe_path()), "instance", identifier, "1", "a", "b",
                                            "con espacio",      "ñandú",    ""};
    EXPECT_EQ(start.args, expected);
    EXPECT_EQ(first.wait(exit_wait_ms), DWORD{0});
}

// Messages a running instance may get from anyone on the desktop: only marker 1542 is a second start, and its
// text is read within the byte count the sender gave, whether or not it ends with a zero byte.
TEST(single_instance, the_reactivation_window_reads_only_its_marker_and_only_cbData_bytes) {
    const std::string identifier = unique_identifier("messages");
    child_process first = start_probe(identifier, 3);
    ASSERT_NE(first.process, nullptr);
    ASSERT_EQ(first.read_line(), "first");
    const auto names = win32::make_single_instance_names(identifier);
    const HWND window = FindWindowW(names.window_class.c_str(), names.window_title.c_str());
    ASSERT_NE(window, nullptr);

    struct message {
        ULONG_PTR marker;
        std::string buffer;  // what the sender has in memory
        DWORD byte_count;    // what it declares
    };
    const message messages[] = {
        {7, std::string("otro|mensaje\0", 13), 13},       // another marker: ignored
        {1542, std::string("C:\\dir|a|bXYZ\0", 14), 10},  // no zero byte within cbData
        {1542, std::string("C:\\dir|a|b\0", 11), 8},      // cbData cuts the text short
        {1542, std::string("C:\\d\xff|\xc3\0", 8), 7},    // invalid UTF-8 is replaced
    };
    for (const auto& m : messages) {
        COPYDATASTRUCT data{m.marker, m.byte_count, const_cast<char*>(m.buffer.data())};
        DWORD_PTR answer = 0;
        ASSERT_NE(SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                      10000, &answer),
                  0);
        EXPECT_EQ(answer, DWORD_PTR{1}) << "marker " << m.marker;
    }

    const std::vector<received_start> expected{
        {"C:\\dir", {"a", "b"}},
        {"C:\\dir", {"a"}},
        {"C:\\d\xef\xbf\xbd", {"\xef\xbf\xbd"}},
    };
    for (const auto& want : expected) {
        const auto line = first.read_line();
        ASSERT_TRUE(line.has_value());
        const received_start got = parse_start(*line);
        EXPECT_EQ(got.cwd, want.cwd);
        EXPECT_EQ(got.args, want.args);
    }
    EXPECT_EQ(first.wait(exit_wait_ms), DWORD{0});
}

// A first instance that is still starting holds the mutex but has no window yet: a start in that moment runs
// on its own and makes no window, so a later start does not forward to it either.
TEST(single_instance, a_mutex_without_a_window_gives_independent_instances_without_windows) {
    const std::string identifier = unique_identifier("independent");
    const auto names = win32::make_single_instance_names(identifier);
    const HANDLE held = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
    ASSERT_NE(held, nullptr);

    child_process one = start_probe(identifier, 1);
    ASSERT_EQ(one.read_line(), "independent");
    EXPECT_EQ(FindWindowW(names.window_class.c_str(), names.window_title.c_str()), nullptr);
    child_process two = start_probe(identifier, 1);
    EXPECT_EQ(two.read_line(), "independent");

    one.close_input();
    two.close_input();
    EXPECT_EQ(one.wait(exit_wait_ms), DWORD{0});
    EXPECT_EQ(two.wait(exit_wait_ms), DWORD{0});
    ReleaseMutex(held);
    CloseHandle(held);
}

TEST(single_instance, the_exit_step_frees_the_names_for_the_next_start) {
    const std::string identifier = unique_identifier("exit");
    const auto names = win32::make_single_instance_names(identifier);
    win32::single_instance guard = win32::start_single_instance(identifier, {});
    ASSERT_EQ(guard.role, win32::instance_role::first);
    ASSERT_NE(guard.window, nullptr);
    EXPECT_EQ(FindWindowW(names.window_class.c_str(), names.window_title.c_str()), guard.window);
    win32::stop_single_instance(guard);
    win32::stop_single_instance(guard);
    EXPECT_EQ(FindWindowW(names.window_class.c_str(), names.window_title.c_str()), nullptr);

    // Had the mutex outlived the exit step, this start would find it and run as an independent instance.
    win32::single_instance next = win32::start_single_instance(identifier, {});
    EXPECT_EQ(next.role, win32::instance_role::first);
    win32::stop_single_instance(next);
}

}  // namespace
namespace {

std::vector<std::wstring> closed_windows;

LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        closed_windows.emplace_back(name);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(const wchar_t* class_name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = recording_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);
    return CreateWindowExW(0, class_name, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// The installer closes a running program through its reactivation window: every application window gets the
// user's close, other windows of the process are left alone, and the reactivation window stays for the exit
// step.
TEST(single_instance, a_close_request_closes_the_application_windows_only) {
    win32::single_instance guard = win32::start_single_instance(unique_identifier("close"), {});
    ASSERT_EQ(guard.role, win32::instance_role::first);
    ASSERT_NE(guard.window, nullptr);
    const HWND application_window = make_window(win32::app_window_class);
    const HWND other_window = make_window(L"vesk-test-other-window");
    ASSERT_NE(application_window, nullptr);
    ASSERT_NE(other_window, nullptr);
    closed_windows.clear();

    SendMessageW(guard.window, WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);

    EXPECT_EQ(closed_windows, std::vector<std::wstring>{win32::app_window_class});
    EXPECT_TRUE(IsWindow(guard.window));
    DestroyWindow(application_window);
    DestroyWindow(other_window);
    win32::stop_single_instance(guard);
}

}  // namespace vesk::test
