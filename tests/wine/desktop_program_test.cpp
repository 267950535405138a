// The real kolvarine-desktop.exe as a user meets it under Wine: started as a process, inspected and driven
// only through what any other program sees (its windows, its exit status, its files, what reaches the
// system's browser) and through the stand-in runtime the suite records as the installed WebView2 runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "open_recorder_log.h"
#include "shell_win32/host_window.h"
#include "shell_win32/known_folders.h"
#include "shell_win32/runtime_overrides.h"
#include "shell_win32/webview2_loader.h"
#include "stand_in_control.h"
#include "startup/app_record.h"
#include "startup/fatal_notice.h"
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
    // Another version is installed (the updater records its folder) until this object goes.
    void replace(const std::wstring& folder) {
        removed_ = true;
        set(folder);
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

// A copy of the stand-in runtime's library laid out as a runtime folder of its own
// (<folder>\EBWebView\x64\EmbeddedBrowserWebView.dll), removed with this object.
class runtime_copy {
  public:
    explicit runtime_copy(const std::wstring& name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ =
            std::filesystem::path(temp) / (L"vesk-runtime-" + std::to_wstring(GetCurrentProcessId())) / name;
        const std::filesystem::path target = library();
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(
            std::filesystem::path(windows_path(VESK_STAND_IN_RUNTIME_FOLDER)) / win32::runtime_library,
            target, std::filesystem::copy_options::overwrite_existing);
    }
    ~runtime_copy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_.parent_path(), ignored);
    }
    std::wstring folder() const { return folder_.wstring(); }
    std::filesystem::path library() const { return folder_ / win32::runtime_library; }

  private:
    std::filesystem::path folder_;
};

// An environment variable of this process (and so of the programs it starts) until this object goes.
class scoped_variable {
  public:
    scoped_variable(const wchar_t* name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~scoped_variable() { SetEnvironmentVariableW(name_, nullptr); }
    scoped_variable(const scoped_variable&) = delete;
    scoped_variable& operator=(const scoped_variable&) = delete;

  private:
    const wchar_t* name_;
};

// A WebView2 policy value, as an administrator's group policy writes it, until this object goes.
class scoped_policy {
  public:
    scoped_policy(HKEY root, const wchar_t* setting, const std::wstring& name, const std::wstring& value)
        : root_(root), key_(std::wstring(win32::webview2_policy_key) + L"\\" + setting), name_(name) {
        RegSetKeyValueW(root_, key_.c_str(), name_.c_str(), REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ~scoped_policy() { RegDeleteKeyValueW(root_, key_.c_str(), name_.c_str()); }
    scoped_policy(const scoped_policy&) = delete;
    scoped_policy& operator=(const scoped_policy&) = delete;

  private:
    HKEY root_;
    std::wstring key_;
    std::wstring name_;
};

std::wstring program_file_name() {
    return std::filesystem::path(VESK_DESKTOP_PROGRAM).filename().wstring();
}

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
    // A command to the stand-in runtime inside the program, as the page's user or the engine would act: to
    // every copy of it the program has loaded (each acts on its own web views).
    bool command(const std::string& text) const {
        const DWORD id = GetProcessId(program.process);
        bool delivered = false;
        HWND control = nullptr;
        while ((control = FindWindowExW(HWND_MESSAGE, control, stand_in_control_class, nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(control, &owner);
            if (owner != id) continue;
            COPYDATASTRUCT data{stand_in_command, static_cast<DWORD>(text.size()),
                                const_cast<char*>(text.data())};
            delivered =
                SendMessageW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE || delivered;
        }
        return delivered;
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
    // Its standard error is read here, so no message box waits for a person: it ends on its own.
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

// The message boxes (dialog class #32770) of one process that are on screen.
std::vector<HWND> message_boxes_of(DWORD process_id) {
    struct search {
        DWORD process_id;
        std::vector<HWND> found;
    } s{process_id, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t type[16] = {};
            GetClassNameW(window, type, 16);
            if (owner == s->process_id && IsWindowVisible(window) && std::wstring(type) == L"#32770")
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The texts a message box shows (its static controls), one after the other.
std::wstring text_of_box(HWND box) {
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t type[16] = {};
            GetClassNameW(child, type, 16);
            if (lstrcmpiW(type, L"Static") == 0) {
                wchar_t piece[2048] = {};
                GetWindowTextW(child, piece, 2048);
                *reinterpret_cast<std::wstring*>(data) += piece;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

TEST(desktop_program, started_without_standard_error_it_tells_the_person_in_a_message_box_why_it_stopped) {
    runtime_registration registration;
    registration.remove();
    child_process program = start_child(windows_path(VESK_DESKTOP_PROGRAM), {}, nullptr, child_streams::none);
    ASSERT_NE(program.process, nullptr) << "the program cannot be started: error " << GetLastError();
    const DWORD id = GetProcessId(program.process);
    std::vector<HWND> boxes;
    ASSERT_TRUE(eventually([&] { return !(boxes = message_boxes_of(id)).empty(); }))
        << "no message box; exit status " << program.wait(0).value_or(0);
    ASSERT_EQ(boxes.size(), 1u);
    // Owner-less: no window of the program is left to own it.
    EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), nullptr);
    EXPECT_EQ(windows_of(id, true), std::vector<HWND>{});
    const std::string text = utf8(text_of_box(boxes[0]));
    EXPECT_NE(text.find("no se pudo abrir"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(runtime_download_address)), std::string::npos) << text;
    EXPECT_NE(text.find("Detalle técnico: Failed to setup app: " + std::string(runtime_missing_reason)),
              std::string::npos)
        << text;
    // Until it is closed, the program waits; closed from outside, it ends with the fatal status.
    EXPECT_EQ(program.wait(0), std::nullopt);
    PostMessageW(boxes[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait(program_wait_ms), std::optional<DWORD>(101u));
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
    ASSERT_GE(lines.size(), 3u);
    const auto local_data = win32::local_app_data();
    ASSERT_TRUE(local_data.has_value());
    EXPECT_EQ(lines[0], "library " + utf8(windows_path(VESK_STAND_IN_RUNTIME_FOLDER)) + "\\" +
                            utf8(win32::runtime_library));
    EXPECT_EQ(lines[1],
              "environment 0 " + (*local_data / std::string(identity::application_identifier)).string());
    EXPECT_EQ(lines[2], "controller");
    const std::vector<std::string> pages(lines.begin() + 3, lines.end());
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

TEST(desktop_program,
     after_the_browser_process_ends_the_window_returns_to_the_page_it_showed_not_to_a_download) {
    session run;
    ASSERT_NE(run.window, nullptr);
    const std::string start = std::string(builtin_app_record().start_address);
    const std::string service = start.substr(0, start.rfind('/'));
    ASSERT_TRUE(run.reported("loaded " + start));
    const std::string reports = service + "/reportes?mes=3";
    ASSERT_TRUE(run.command("navigate " + reports));
    ASSERT_TRUE(run.reported("loaded " + reports));
    // A download link and a link answered without content: the page stays on the reports.
    ASSERT_TRUE(run.command("download " + service + "/exportar.csv"));
    ASSERT_TRUE(run.reported("download " + service + "/exportar.csv"));
    ASSERT_TRUE(run.command("no-content " + service + "/ping"));
    ASSERT_TRUE(run.reported("no-content " + service + "/ping"));
    ASSERT_TRUE(run.command("browser-exited"));

    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> lines = run.report();
        const auto exited = std::find(lines.begin(), lines.end(), "browser-exited");
        return std::find(exited, lines.end(), "loaded " + reports) != lines.end();
    })) << ::testing::PrintToString(run.report());
    // Neither the file is fetched again nor the address without content asked for.
    const std::vector<std::string> lines = run.report();
    const auto exited = std::find(lines.begin(), lines.end(), "browser-exited");
    EXPECT_EQ(std::count_if(exited, lines.end(),
                            [&](const std::string& line) {
                                return line == "navigate " + service + "/exportar.csv" ||
                                       line == "navigate " + service + "/ping";
                            }),
              0)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
}

// The "Reintentar" button a window shows when its engine could not be brought back; nothing when none.
HWND retry_button_of(HWND window) {
    struct search {
        HWND found = nullptr;
    } s;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t type[32] = {};
            wchar_t text[64] = {};
            GetClassNameW(child, type, 32);
            GetWindowTextW(child, text, 64);
            if (lstrcmpiW(type, L"Button") == 0 && std::wstring(text) == L"Reintentar" &&
                IsWindowVisible(child)) {
                reinterpret_cast<search*>(data)->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::size_t count_after(const std::vector<std::string>& lines, const std::string& after,
                        const std::string& line) {
    const auto from = std::find(lines.begin(), lines.end(), after);
    return static_cast<std::size_t>(std::count(from, lines.end(), line));
}

TEST(desktop_program, a_recovery_whose_new_environment_fails_tries_once_more_and_the_window_comes_back) {
    session run;
    ASSERT_NE(run.window, nullptr);
    const std::string start = std::string(builtin_app_record().start_address);
    ASSERT_TRUE(run.reported("loaded " + start));
    ASSERT_TRUE(run.command("refuse-environments 1"));
    ASSERT_TRUE(run.command("browser-exited"));
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> lines = run.report();
        const auto refused = std::find(lines.begin(), lines.end(), "environment-refused");
        return std::find(refused, lines.end(), "loaded " + start) != lines.end();
    })) << ::testing::PrintToString(run.report());
    EXPECT_EQ(retry_button_of(run.window), nullptr);
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
}

TEST(desktop_program, when_the_engine_cannot_come_back_the_window_stays_says_so_and_tries_again_when_asked) {
    std::filesystem::remove(state_file());
    session run;
    ASSERT_NE(run.window, nullptr);
    const std::string start = std::string(builtin_app_record().start_address);
    const std::string reports = start.substr(0, start.rfind('/')) + "/reportes?mes=3";
    ASSERT_TRUE(run.reported("loaded " + start));
    ASSERT_TRUE(run.command("navigate " + reports));
    ASSERT_TRUE(run.reported("loaded " + reports));

    // Both tries fail: the program keeps running, its window says what happened and offers to try again.
    ASSERT_TRUE(run.command("refuse-environments 3"));
    ASSERT_TRUE(run.command("browser-exited"));
    HWND retry = nullptr;
    ASSERT_TRUE(eventually([&] { return (retry = retry_button_of(run.window)) != nullptr; }));
    EXPECT_EQ(count_after(run.report(), "browser-exited", "environment-refused"), 2u);
    EXPECT_EQ(run.program.wait(0), std::nullopt);
    // The user's try fails too: the window stays as it was.
    PostMessageW(retry, BM_CLICK, 0, 0);
    EXPECT_TRUE(
        eventually([&] { return count_after(run.report(), "browser-exited", "environment-refused") == 3u; }));
    EXPECT_NE(retry_button_of(run.window), nullptr);
    // The next one works: the window is back where it was.
    PostMessageW(retry_button_of(run.window), BM_CLICK, 0, 0);
    EXPECT_TRUE(eventually([&] {
        return count_after(run.report(), "browser-exited", "loaded " + reports) == 1u &&
               retry_button_of(run.window) == nullptr;
    })) << ::testing::PrintToString(run.report());

    // Given up once more, the user moves the window and closes it: the program ends as on every exit, with
    // its window state kept.
    ASSERT_TRUE(run.command("refuse-environments 2"));
    ASSERT_TRUE(run.command("browser-exited"));
    ASSERT_TRUE(eventually([&] { return retry_button_of(run.window) != nullptr; }));
    ShowWindow(run.window, SW_RESTORE);
    SetWindowPos(run.window, nullptr, 140, 100, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(run.window, &placed));
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
    std::ifstream in(state_file(), std::ios::binary);
    const json written = json::parse(in, nullptr, false);
    ASSERT_TRUE(written.contains("main")) << written.dump();
    EXPECT_EQ(written["main"]["x"], placed.left);
    EXPECT_EQ(written["main"]["y"], placed.top);
}

TEST(desktop_program, a_new_environment_after_the_browser_process_ends_comes_from_the_runtime_installed_now) {
    runtime_registration registration;
    const runtime_copy updated(L"101.0.0.0");
    session run;
    ASSERT_NE(run.window, nullptr);
    const std::string start = std::string(builtin_app_record().start_address);
    ASSERT_TRUE(run.reported("loaded " + start));
    // The updater installs a newer version and records its folder; then the browser process ends.
    registration.replace(updated.folder());
    ASSERT_TRUE(run.command("browser-exited"));
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> lines = run.report();
        const auto exited = std::find(lines.begin(), lines.end(), "browser-exited");
        const auto library = std::find(exited, lines.end(), "library " + updated.library().string());
        return std::find(library, lines.end(), "loaded " + start) != lines.end();
    })) << ::testing::PrintToString(run.report());
    EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
}

TEST(desktop_program, the_machines_webview2_settings_choose_the_runtime_as_the_runtimes_own_loader_would) {
    const runtime_copy pinned(L"pinned");
    const runtime_copy other(L"other");
    const std::string installed =
        utf8(windows_path(VESK_STAND_IN_RUNTIME_FOLDER)) + "\\" + utf8(win32::runtime_library);
    const std::wstring exe = program_file_name();
    struct variable {
        const wchar_t* name;
        std::wstring value;
    };
    struct policy {
        HKEY root;
        const wchar_t* setting;
        std::wstring name;
        std::wstring value;
    };
    const struct {
        const char* label;
        bool registered;  // the installed runtime is recorded
        std::vector<variable> variables;
        std::vector<policy> policies;
        std::string library;  // the library the environment comes from; empty: start-up fails
        std::string failure;  // the start of the error after "Failed to setup app: "
    } cases[] = {
        {"a fixed version named by the environment variable",
         false,
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", pinned.folder()}},
         {},
         pinned.library().string(),
         ""},
        {"a fixed version named by machine policy for this program",
         true,
         {},
         {{HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", exe, pinned.folder()}},
         pinned.library().string(),
         ""},
        {"a fixed version named by user policy for every program",
         false,
         {},
         {{HKEY_CURRENT_USER, L"BrowserExecutableFolder", L"*", pinned.folder()}},
         pinned.library().string(),
         ""},
        {"the variable before the policy",
         false,
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", pinned.folder()}},
         {{HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", exe, other.folder()}},
         pinned.library().string(),
         ""},
        {"machine policy before user policy, whatever their names",
         false,
         {},
         {{HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"*", pinned.folder()},
          {HKEY_CURRENT_USER, L"BrowserExecutableFolder", exe, other.folder()}},
         pinned.library().string(),
         ""},
        {"the fixed version before the channels",
         false,
         {{L"WEBVIEW2_RELEASE_CHANNELS", L"3"}},
         {{HKEY_CURRENT_USER, L"BrowserExecutableFolder", exe, pinned.folder()}},
         pinned.library().string(),
         ""},
        {"channels allowed by policy that include the runtime",
         true,
         {},
         {{HKEY_LOCAL_MACHINE, L"ReleaseChannels", exe, L"2,0"}},
         installed,
         ""},
        {"a policy for another program is not this one's",
         true,
         {},
         {{HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"other.exe", other.folder()}},
         installed,
         ""},
        {"a pinned folder without a runtime",
         true,
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", pinned.folder() + L"\\missing"}},
         {},
         "",
         "the WebView2 runtime set for this machine is missing: "},
        {"a browser installation is not a fixed version",
         true,
         {},
         {{HKEY_CURRENT_USER, L"BrowserExecutableFolder", exe,
           L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91"}},
         "",
         "the WebView2 runtime folder set for this machine (C:\\Program Files "
         "(x86)\\Microsoft\\Edge\\Application"},
        {"channels by policy that leave out the runtime",
         true,
         {},
         {{HKEY_LOCAL_MACHINE, L"ReleaseChannels", L"*", L"1"}},
         "",
         "the WebView2 release channels allowed on this machine leave out the WebView2 Runtime"},
        {"channels by the environment that leave out the runtime",
         true,
         {{L"WEBVIEW2_RELEASE_CHANNELS", L"3,2"}},
         {},
         "",
         "the WebView2 release channels allowed on this machine leave out the WebView2 Runtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        runtime_registration registration;
        if (!c.registered) registration.remove();
        std::vector<std::unique_ptr<scoped_variable>> variables;
        for (const variable& v : c.variables)
            variables.push_back(std::make_unique<scoped_variable>(v.name, v.value));
        std::vector<std::unique_ptr<scoped_policy>> policies;
        for (const policy& p : c.policies)
            policies.push_back(std::make_unique<scoped_policy>(p.root, p.setting, p.name, p.value));
        if (c.library.empty()) {
            child_process program =
                start_child(windows_path(VESK_DESKTOP_PROGRAM), {}, nullptr, child_streams::error_only);
            ASSERT_NE(program.process, nullptr);
            EXPECT_EQ(program.wait(program_wait_ms), std::optional<DWORD>(101u));
            const std::string error_output = program.read_available();
            EXPECT_EQ(error_output.rfind("Failed to setup app: " + c.failure, 0), 0u) << error_output;
            continue;
        }
        session run;
        ASSERT_NE(run.window, nullptr);
        ASSERT_TRUE(run.reported("controller"));
        const std::vector<std::string> lines = run.report();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "library " + c.library);
        EXPECT_EQ(lines[1].rfind(c.library == installed ? "environment 0 " : "environment 1 ", 0), 0u)
            << lines[1];
        EXPECT_EQ(run.close(), std::optional<DWORD>(0u));
    }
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
