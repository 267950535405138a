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
#include "open_recorder_log.h"
#include "shell_win32/system_open.h"

namespace vesk::test {
namespace {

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
