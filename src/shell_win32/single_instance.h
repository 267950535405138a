// One running instance per user session. The first start holds a named mutex and a hidden message window; a
// later start finds that window, forwards its working directory and arguments to it in a WM_COPYDATA message
// and ends. The running instance hands each forwarded start to its receiver on the UI thread. WM_CLOSE sent
// to that window (by the installer, before it replaces the program) closes every application window of the
// program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "startup/second_start_payload.h"

namespace vesk::win32 {

inline constexpr ULONG_PTR second_start_marker = 1542;
inline constexpr UINT second_start_timeout_ms = 10000;

struct single_instance_names {
    std::wstring mutex;         // identifier + "-sim"
    std::wstring window_class;  // identifier + "-sic"
    std::wstring window_title;  // identifier + "-siw"
};

single_instance_names make_single_instance_names(std::string_view identifier);

// Called on the UI thread for every second start the reactivation window receives.
using second_start_receiver = std::function<void(const second_start&)>;

enum class instance_role {
    first,        // holds the mutex and the reactivation window
    independent,  // the mutex exists but no reactivation window answers: runs on its own, without a window
    forwarded,    // the start went to the running instance: the caller ends the process with status 0
};

struct single_instance {
    instance_role role = instance_role::first;
    HANDLE mutex = nullptr;  // owned while role is first; a plain reference to the name when independent
    HWND window = nullptr;   // first instance only
};

// The check made once at start-up, on the thread that will run the event loop (it owns the window). Never
// fails: a first instance whose mutex or window cannot be made still runs, only without being found by later
// starts.
single_instance start_single_instance(std::string_view identifier, second_start_receiver receiver);

// The exit step: releases and closes the mutex and destroys the reactivation window. Safe to call twice.
void stop_single_instance(single_instance& guard);

// The payload this process would forward: its working directory ("" when it cannot be read or is not valid
// text) and its command-line arguments, the program path first.
std::string current_second_start_payload();

}  // namespace vesk::win32
