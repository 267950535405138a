// The fatal stop told to a person: the Windows program has no console, so a person who started it from the
// desktop never sees standard error. When standard error leads nowhere (no handle, or a character device
// that is not a console, such as NUL), an owner-less message box says what the line says, in Spanish.
#include <windows.h>

#include <string>

#include "engine/wide_string.h"
#include "startup/fatal_notice.h"
#include "startup/shell_entry.h"

namespace vesk::shell {
namespace {

bool standard_error_is_read() {
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return false;
    switch (GetFileType(stream)) {
        case FILE_TYPE_DISK:
        case FILE_TYPE_PIPE:
            return true;
        case FILE_TYPE_CHAR: {
            DWORD mode = 0;
            return GetConsoleMode(stream, &mode) != 0;
        }
        default:
            return false;
    }
}

}  // namespace

void tell_person_of_fatal_stop(std::string_view technical_line) {
    if (standard_error_is_read()) return;
    const fatal_notice notice = notice_for_fatal_stop(technical_line);
    const std::wstring text = utf8_to_wide(notice.heading + "\n\n" + notice.advice + "\n\n" + notice.detail);
    // The program's windows are gone by now: this is the only loop running, and the box belongs to nobody.
    MessageBoxW(nullptr, text.c_str(), utf8_to_wide(notice.title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace vesk::shell
