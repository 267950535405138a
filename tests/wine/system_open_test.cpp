// Handing addresses to the default browser and mail program, and files to the file manager. The suite's Wine
// prefix names tests/wine/open-recorder as both browser and mail program; it appends every address it is
// given to opened.log in the prefix.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "shell_win32/system_open.h"

namespace vesk::test {
namespace {

constexpr DWORD recorder_wait_ms = 20000;

class recorder {
  public:
    recorder() {
        // The prefix's Unix path, as Wine hands it to every Windows program, seen through drive Z:.
        const char* prefix = std::getenv("WINEPREFIX");
        folder_ = L"Z:" + wide(prefix != nullptr ? prefix : "");
        std::replace(folder_.begin(), folder_.end(), L'/', L'\\');
        log_ = folder_ + L"\\opened.log";
        DeleteFileW(log_.c_str());
    }

    // The recorded addresses, once `count` have arrived or the wait is over. The recorder runs after the call
    // that started it has returned, so this waits on change notifications of its folder.
    std::multiset<std::string> wait_for(std::size_t count) const {
        const HANDLE change = FindFirstChangeNotificationW(
            folder_.c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
        const ULONGLONG deadline = GetTickCount64() + recorder_wait_ms;
        std::multiset<std::string> lines = read();
        while (lines.size() < count && change != INVALID_HANDLE_VALUE) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            if (WaitForSingleObject(change, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) break;
            FindNextChangeNotification(change);
            lines = read();
        }
        if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
        return lines;
    }

  private:
    std::multiset<std::string> read() const {
        std::multiset<std::string> lines;
        std::ifstream in(utf8(log_), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t begin = 0;
        for (std::size_t end; (end = content.find('\n', begin)) != std::string::npos; begin = end + 1) {
            lines.insert(content.substr(begin, end - begin));
        }
        return lines;
    }

    std::wstring folder_;
    std::wstring log_;
};

TEST(system_open, web_and_mail_addresses_reach_the_default_handlers_unchanged) {
    const recorder opened;
    const std::vector<std::string> addresses{
        "https://example.test/ruta?q=1&r=%C3%B1#parte",
        "mailto:ventas@example.test?subject=Hola",
    };
    for (const auto& address : addresses) {
        const status result = win32::open_with_default_handler(address);
        EXPECT_TRUE(result.has_value()) << address << ": " << (result ? "" : result.err().message);
    }
    EXPECT_EQ(opened.wait_for(2), std::multiset<std::string>(addresses.begin(), addresses.end()));
}

// Text the system would read as a local path never reaches it: the call fails, and only the address opened
// afterwards arrives.
TEST(system_open, local_paths_are_never_handed_over) {
    const recorder opened;
    for (const char* text :
         {"file:///C:/windows/notepad.exe", "FILE:///C:/windows/notepad.exe", "file:C:/windows/notepad.exe",
          "c:\\windows\\notepad.exe", "C:notepad.exe", "notepad.exe", ""}) {
        EXPECT_FALSE(win32::open_with_default_handler(text).has_value()) << text;
    }
    EXPECT_FALSE(win32::open_with_default_handler(std::string("https://a.test/\0x", 17)).has_value());
    ASSERT_TRUE(win32::open_with_default_handler("https://example.test/after").has_value());
    EXPECT_EQ(opened.wait_for(1), std::multiset<std::string>{"https://example.test/after"});
}

std::set<DWORD> explorer_processes() {
    std::set<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0) ids.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

std::wstring temp_file(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return path;
}

TEST(system_open, revealing_a_deleted_file_fails_and_opens_nothing) {
    const std::wstring path = temp_file(L"vesk-descarga-borrada.txt");
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    const std::set<DWORD> before = explorer_processes();
    for (const std::string& text : {utf8(path), std::string("no-such-folder\\file.bin"), std::string()}) {
        const status shown = win32::reveal_in_file_manager(text);
        ASSERT_FALSE(shown.has_value()) << text;
        EXPECT_EQ(shown.err().message, "path doesn't exist") << text;
    }
    EXPECT_EQ(explorer_processes(), before);
}

// The file manager stays open until it is closed, and would hold on to this test's output: the reveal runs in
// the probe with no output of its own, and the file manager it opened is ended here.
TEST(system_open, revealing_an_existing_file_opens_the_file_manager) {
    const std::wstring path = temp_file(L"vesk-descarga-ñ.txt");
    const std::set<DWORD> before = explorer_processes();
    child_process probe = start_child(probe_path(), {L"reveal", path}, nullptr, child_streams::silent);
    ASSERT_NE(probe.process, nullptr);
    EXPECT_EQ(probe.wait(recorder_wait_ms), DWORD{0});
    std::set<DWORD> opened;
    for (const DWORD id : explorer_processes()) {
        if (before.count(id) == 0) opened.insert(id);
    }
    EXPECT_FALSE(opened.empty());
    for (const DWORD id : opened) {
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, recorder_wait_ms);
            CloseHandle(process);
        }
    }
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace vesk::test
