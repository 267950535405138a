// How a test reaches the stand-in runtime inside a running program: the class of its message-only window and
// the WM_COPYDATA tag of a command.
#pragma once

#include <windows.h>

namespace vesk::test {

inline constexpr const wchar_t* stand_in_control_class = L"vesk-test-stand-in-runtime";
inline constexpr ULONG_PTR stand_in_command = 0x5653;

}  // namespace vesk::test
