// The real kolvarine-desktop.exe as a user meets it under Wine: started as a process, inspected and driven
// only through what any other program sees (its windows, its exit status, its files, what reaches the
// system's browser) and through the stand-in runtime the suite records as the installed WebView2 runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "open_recorder_log.h"
#include "shell_win32/host_window.h"
#include "shell_win32/known_folders.h"
#include "shell_win32/webview2_loader.h"
#include "stand_in_control.h"
#include "startup/app_record.h"
#include "startup/identity.h"
#include "state/state_file_place.h"

namespace vesk::test {
namespace {

using json = nlohmann::json;

constexpr DWORD program_wait_ms = 30000;

// A path of this machine as Windows programs see it: Wine shows the Linux root as drive Z:.
std::wstring windows_path(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return L"Z:" + path;
}

template <typename Check>
bool eventually(Check check, DWORD milliseconds = program_wait_ms) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!check()) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(50);
    }
    return true;
}

// The machine-wide registration the suite writes, read and changed as the runtime's installer would.
class runtime_registration {
  public:
    runtime_registration() {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32::runtime_client_state_key, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key_, nullptr);
        wchar_t folder[MAX_PATH * 2];
        DWORD bytes = sizeof(folder);
        if (key_ != nullptr && RegGetValueW(key_, nullptr, win32::runtime_folder_value, RRF_RT_REG_SZ,
                                            nullptr, folder, &bytes) == ERROR_SUCCESS) {
            recorded_ = folder;
        }
    }
    ~runtime_registration() {
        if (removed_ && recorded_) set(*recorded_);
        if (key_ != nullptr) RegCloseKey(key_);
    }
    const std::optional<std::wstring>& recorded() const { return recorded_; }
    // The runtime is uninstalled until this object goes.
    void remove() {
        removed_ = true;
        RegDeleteValueW(key_, win32::runtime_folder_value);
    }

  private:
    void set(const std::wstring& value) {
        RegSetValueExW(key_, win32::runtime_folder_value, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    HKEY key_ = nullptr;
    std::optional<std::wstring> recorded_;
    bool removed_ = false;
};

std::filesystem::path state_file() {
    const auto roaming = win32::roaming_app_data();
    EXPECT_TRUE(roaming.has_value());
    return roaming ? state::state_file_in(state::state_folder_in(*roaming)) : std::filesystem::path();
}

// The program's top-level windows, of one process, front to back; hidden ones too when asked. Looked up by
// process, not by class alone: other tests of the suite run beside this one and make windows of the same
// class.
std::vector<HWND> windows_of(DWORD process_id, bool hidden_too = false) {
    struct search {
        DWORD process_id;
        bool hidden_too;
        std::vector<HWND> found;
    } s{process_id, hidden_too, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t type[64] = {};
            GetClassNameW(window, type, 64);
            if (owner == s->process_id && (s->hidden_too || IsWindowVisible(window)) &&
                std::wstring(type) == win32::app_window_class) {
                s->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND window_of(DWORD process_id) {
    const std::vector<HWND> found = windows_of(process_id);
    return found.empty() ? nullptr : found.front();
}

std::wstring title_of(HWND window) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    return title;
}

SIZE client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// One run of the program on the stand-in runtime, which reports to a file of this test's own.
class session {
  public:
    session() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        report_ = std::wstring(temp) + L"vesk-stand-in-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(report_.c_str());
        SetEnvironmentVariableW(L"VESK_STAND_IN_REPORT", report_.c_str());
        program = start_child(windows_path(VESK_DESKTOP_PROGRAM), {}, nullptr, child_streams::silent);
        EXPECT_NE(program.process, nullptr) << "the program cannot be started: error " << GetLastError();
        if (program.process == nullptr) return;
        const DWORD id = GetProcessId(program.process);
        EXPECT_TRUE(eventually([&] { return (window = window_of(id)) != nullptr; })) << "no window";
    }
    ~session() {
        // A test that failed half-way still ends the program (the child's own end kills what is left).
        if (window != nullptr && program.process != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
        program.wait(program_wait_ms);
        DeleteFileW(report_.c_str());
    }

    std::vector<std::string> report() const {
        std::ifstream in(std::filesystem::path(report_), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool reported(const std::string& line) const {
        return eventually([&] {
            const std::vector<std::string> lines = report();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    // A command to the stand-in runtime inside the program, as the page's user or the engine would act.
    bool command(const std::string& text) const {
        const HWND control = FindWindowExW(HWND_MESSAGE, nullptr, stand_in_control_class, nullptr);
        if (control == nullptr) return false;
        COPYDATASTRUCT data{stand_in_command, static_cast<DWORD>(text.size()),
                            const_cast<char*>(text.data())};
        return SendMessageW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
    }
    // The user closes the last window: the program ends on its own.
    std::optional<DWORD> close() {
        PostMessageW(window, WM_CLOSE, 0, 0);
        window = nullptr;
        return program.wait(program_wait_ms);
    }

    child_process program;
    HWND window = nullptr;

  private:
    std::wstring report_;
};

TEST(desktop_program, without_a_runtime_it_stops_with_status_101_saying_the_runtime_is_missing) {
    runtime_registration registration;
    registration.remove();
    child_process program =
        start_child(windows_path(VESK_DESKTOP_PROGRAM), {}, nullptr, child_streams::error_only);
    ASSERT_NE(program.process, nullptr) << "the program cannot be started: error " << GetLastError();
    EXPECT_EQ(program.wait(program_wait_ms), std::optional<DWORD>(101u));
    const std::string error_output = program.read_available();
    // One line, nothing else.
    EXPECT_EQ(error_output.substr(0, error_output.find_last_not_of("\r\n") + 1),
              "Failed to setup app: the WebView2 runtime is missing: install the Evergreen WebView2 runtime");
    EXPECT_EQ(error_output.find('\n'), error_output.size() - 1) << error_output;
    // No application window and no reactivation window outlive the process.
    EXPECT_EQ(windows_of(GetProcessId(program.process), true), std::vector<HWND>{});
    EXPECT_EQ(FindWindowW(L"cl.kolvarine.vesk-sic", nullptr), nullptr);
}

TEST(desktop_program,
     on_the_runtime_it_shows_the_main_window_its_pages_pop_ups_and_hands_foreign_addresses_on) {
    runtime_registration registration;
    ASSERT_TRUE(registration.recorded().has_value()) << "the suite records the stand-in runtime";
    EXPECT_EQ(*registration.recorded(), windows_path(VESK_STAND_IN_RUNTIME_FOLDER));
    std::filesystem::remove(state_file());
    const recorder opened;

    session run;
    ASSERT_NE(run.window, nullptr);
    EXPECT_EQ(title_of(run.window), L"Kolvarine Vesk");
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ASSERT_TRUE(GetWindowPlacement(run.window, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));

    // The environment is asked of the installed runtime, for the program's own data folder; the loading page
    // is the program's own answer to the engine's request, and the start address follows once it has loaded.
    const std::string local_page = "http://vesk.localhost/index.html";
    const std::string start = std::string(builtin_app_record().start_address);
    ASSERT_TRUE(run.reported("loaded " + start));
    const std::vector<std::string> lines = run.report();
    ASSERT_GE(lines.size(), 2u);
    const auto local_data = win32::local_app_data();
    ASSERT_TRUE(local_data.has_value());
    EXPECT_EQ(lines[0],
              "environment 0 " + (*local_data / std::string(identity::application_identifier)).string());
    EXPECT_EQ(lines[1], "controller");
    const std::vector<std::string> pages(lines.begin() + 2, lines.end());
    ASSERT_EQ(pages.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(pages[0], "navigate " + local_page);
    EXPECT_EQ(pages[1].rfind("answered " + local_page + " 200 ", 0), 0u) << pages[1];
    EXPECT_NE(pages[1], "answered " + local_page + " 200 0");
    EXPECT_EQ(pages[2], "loaded " + local_page);
    EXPECT_EQ(pages[3], "navigate " + start);
    EXPECT_EQ(pages[4], "loaded " + start);

    // A link to a foreign address stays out of the window and reaches the system's browser.
    const std::string foreign = "https://example.test/ruta?q=1";
    ASSERT_TRUE(run.command("navigate " + foreign));
    EXPECT_TRUE(run.reported("cancelled " + foreign));
    EXPECT_EQ(opened.wait_for(1), std::multiset<std::string>{foreign});

    // Another application's link moved to by the page's script alone, and ms-msdt even when clicked, stay out
    // of the window. (Whether a clicked application link reaches its program is shown on the web view under
    // Wine: here the prefix's system launcher does not pass such an address on to the recorder.)
    for (const std::string& command : {std::string("script-navigate whatsapp://send?text=hola"),
                                       std::string("navigate ms-msdt:/id%20PCWDiagnostic")}) {
        ASSERT_TRUE(run.command(command));
        EXPECT_TRUE(run.reported("cancelled " + command.substr(command.find(' ') + 1)));
    }

    // A page's new window for an address of the service opens as a window of the program's own; the engine is
    // told it has been handled.
    const std::string popup = start.substr(0, start.rfind('/')) + "/report";
    ASSERT_TRUE(run.command("new-window " + popup));
    EXPECT_TRUE(run.reported("popup " + popup + " 1"));
    EXPECT_TRUE(run.reported("loaded " + popup));
    const DWORD id = GetProcessId(run.program.process);
    std::vector<HWND> both;
    EXPECT_TRUE(eventually([&] { return (both = windows_of(id)).size() == 2; }));
    for (const HWND window : both) {
        if (window == run.window) continue;
        EXPECT_EQ(title_of(window), L"Kolvarine Vesk");
        // Closing it leaves the program and its main window running.
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(eventually([&] { return windows_of(id) == std::vector<HWND>{run.window}; }));
    }

    // No smaller than the minimum size, however it is asked.
    ShowWindow(run.window, SW_RESTORE);
    SetWindowPos(run.window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(client_size(run.window).cx, 800);
    EXPECT_EQ(client_size(run.window).cy, 560);

    // A second start hands over to the first, whose window comes back to the front, and ends with 0.
    ShowWindow(run.window, SW_MINIMIZE);
    ASSERT_TRUE(eventually([&] { return IsIconic(run.window) != FALSE; }));
    child_process second =
        start_child(windows_path(VESK_DESKTOP_PROGRAM), {}, nullptr, child_streams::silent);
    ASSERT_NE(second.process, nullptr);
    EXPECT_EQ(second.wait(program_wait_ms), std::optional<DWORD>(0u));
    EXPECT_TRUE(eventually([&] { return !IsIconic(run.window) && GetForegroundWindow() == run.window; }));

    // The other order: with a page's window open, the user closes the main window from its title bar; the
    // program keeps running with the other window, and closing that last window ends it with 0.
    const std::string second_popup = popup + "?otra=1";
    ASSERT_TRUE(run.command("new-window " + second_popup));
    ASSERT_TRUE(run.reported("loaded " + second_popup));
    std::vector<HWND> open;
    ASSERT_TRUE(eventually([&] { return (open = windows_of(id)).size() == 2; }));
    const HWND remaining = open.front() == run.window ? open.back() : open.front();
    PostMessageW(run.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(eventually([&] { return windows_of(id) == std::vector<HWND>{remaining}; }));
    EXPECT_EQ(run.program.wait(0), std::nullopt) << "the program ended with its main window";
    run.window = remaining;
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
    EXPECT_EQ(windows_of(id, true), std::vector<HWND>{});
}

TEST(desktop_program, after_the_browser_process_ends_the_main_window_comes_back_at_its_last_address) {
    std::filesystem::remove(state_file());
    session run;
    ASSERT_NE(run.window, nullptr);
    const std::string start = std::string(builtin_app_record().start_address);
    ASSERT_TRUE(run.reported("loaded " + start));
    // The user moves on inside the service; then the engine's browser process dies.
    const std::string reports = start.substr(0, start.rfind('/')) + "/reportes?mes=3";
    ASSERT_TRUE(run.command("navigate " + reports));
    ASSERT_TRUE(run.reported("loaded " + reports));
    ASSERT_TRUE(run.command("browser-exited"));

    // A new environment is asked for, a new web view made, and the window shows where it was.
    ASSERT_TRUE(run.reported("browser-exited"));
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> lines = run.report();
        const auto exited = std::find(lines.begin(), lines.end(), "browser-exited");
        const auto environment = std::find_if(exited, lines.end(), [](const std::string& line) {
            return line.rfind("environment 0 ", 0) == 0;
        });
        return std::find(environment, lines.end(), "loaded " + reports) != lines.end();
    })) << ::testing::PrintToString(run.report());
    EXPECT_EQ(window_of(GetProcessId(run.program.process)), run.window);
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
}

TEST(desktop_program, the_main_windows_place_is_written_at_exit_and_restored_at_the_next_start) {
    std::filesystem::remove(state_file());
    RECT placed{};
    {
        session run;
        ASSERT_NE(run.window, nullptr);
        ShowWindow(run.window, SW_RESTORE);
        SetWindowPos(run.window, nullptr, 130, 90, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(GetWindowRect(run.window, &placed));
        EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
    }
    std::ifstream in(state_file(), std::ios::binary);
    const json written = json::parse(in, nullptr, false);
    ASSERT_TRUE(written.contains("main")) << written.dump();
    EXPECT_EQ(written["main"]["maximized"], false);
    EXPECT_EQ(written["main"]["x"], placed.left);
    EXPECT_EQ(written["main"]["y"], placed.top);

    // The saved place is applied once the window is up.
    session again;
    ASSERT_NE(again.window, nullptr);
    RECT restored{};
    EXPECT_TRUE(eventually([&] {
        return !IsZoomed(again.window) && GetWindowRect(again.window, &restored) &&
               EqualRect(&restored, &placed);
    })) << "restored at "
        << restored.left << "," << restored.top << " to " << restored.right << "," << restored.bottom;
    EXPECT_EQ(again.close(), std::optional<DWORD>(0u));
}

}  // namespace
}  // namespace vesk::test
