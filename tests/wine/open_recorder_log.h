// What reached the system's default browser and mail program in the test prefix: the suite names
// tests/wine/open-recorder as both, and it appends every address it is given to opened.log in the prefix.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "child_process.h"

namespace vesk::test {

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

}  // namespace vesk::test
