#include "shell_win32/single_instance.h"

#include <shellapi.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/wide_string.h"
#include "shell_win32/host_window.h"

namespace vesk::win32 {
namespace {

// Owned by the reactivation window from WM_CREATE to WM_DESTROY.
struct reactivation_state {
    second_start_receiver receiver;
};

BOOL CALLBACK post_close_to_application_window(HWND window, LPARAM) {
    wchar_t name[64] = {};
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (length > 0 && std::wstring_view(name, static_cast<std::size_t>(length)) == app_window_class)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

LRESULT CALLBACK reactivation_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        // Someone on the desktop (the installer, before it replaces or removes the program) asks the program
        // to end: every application window gets the close a user would give it, so each one saves its state
        // and the program ends when the last has gone. This window itself stays until the program's exit
        // step.
        case WM_CLOSE:
            EnumThreadWindows(GetCurrentThreadId(), post_close_to_application_window, 0);
            return 0;
        case WM_DESTROY:
            delete reinterpret_cast<reactivation_state*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
            return 0;
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (data == nullptr || data->dwData != second_start_marker) return 1;
            // The system copies exactly cbData bytes into this process: the text ends at its zero byte or,
            // when the sender left it out, at cbData, never beyond.
            std::string_view bytes;
            if (data->lpData != nullptr) bytes = {static_cast<const char*>(data->lpData), data->cbData};
            const second_start start = decode_second_start_payload(bytes);
            auto* state = reinterpret_cast<reactivation_state*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (state != nullptr && state->receiver) state->receiver(start);
            return 1;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Strict conversion: text that is not valid UTF-16 (a lone surrogate) cannot be represented and gives
// nothing.
std::optional<std::string> strict_utf8(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, out.data(), bytes, nullptr,
                        nullptr);
    return out;
}

std::string current_directory_text() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return {};
    buffer.resize(length);
    return strict_utf8(buffer).value_or(std::string());
}

std::vector<std::string> command_line_arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i)
        args.push_back(wide_to_utf8(argv[i]));
    LocalFree(argv);
    return args;
}

void forward_start(HWND target) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(target, &process_id);
    if (process_id != 0) AllowSetForegroundWindow(process_id);
    const std::string payload = current_second_start_payload();
    COPYDATASTRUCT data{};
    data.dwData = second_start_marker;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR answer = 0;
    // The outcome does not matter: a first instance that cannot take the message in time is simply not
    // reactivated.
    SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                        second_start_timeout_ms, &answer);
}

HWND create_reactivation_window(const single_instance_names& names, second_start_receiver receiver) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = reactivation_window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = names.window_class.c_str();
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;

    auto state = std::make_unique<reactivation_state>(reactivation_state{std::move(receiver)});
    // CreateWindowExW fails only before WM_CREATE or when WM_CREATE refuses, which this procedure never does;
    // so on failure the state was never handed to the window and is still ours to free.
    const HWND window = CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, names.window_class.c_str(),
        names.window_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, module, state.get());
    if (window == nullptr) return nullptr;
    state.release();
    // Zero-sized, transparent and never activated: the window exists only to be found.
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    return window;
}

}  // namespace

single_instance_names make_single_instance_names(std::string_view identifier) {
    const std::wstring base = utf8_to_wide(identifier);
    return {base + L"-sim", base + L"-sic", base + L"-siw"};
}

std::string current_second_start_payload() {
    const std::vector<std::string> args = command_line_arguments();
    return encode_second_start_payload(current_directory_text(), args);
}

single_instance start_single_instance(std::string_view identifier, second_start_receiver receiver) {
    const single_instance_names names = make_single_instance_names(identifier);
    single_instance guard;
    guard.mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        if (const HWND target = FindWindowW(names.window_class.c_str(), names.window_title.c_str())) {
            forward_start(target);
            CloseHandle(guard.mutex);
            guard.mutex = nullptr;
            guard.role = instance_role::forwarded;
            return guard;
        }
        // Nobody to talk to (a first instance still starting, or one without its window): run on our own, and
        // make no window, so that later starts do the same instead of forwarding to us.
        guard.role = instance_role::independent;
        return guard;
    }
    guard.role = instance_role::first;
    guard.window = create_reactivation_window(names, std::move(receiver));
    return guard;
}

void stop_single_instance(single_instance& guard) {
    if (guard.mutex != nullptr) {
        if (guard.role == instance_role::first) ReleaseMutex(guard.mutex);
        CloseHandle(guard.mutex);
        guard.mutex = nullptr;
    }
    if (guard.window != nullptr) {
        DestroyWindow(guard.window);
        guard.window = nullptr;
    }
}

}  // namespace vesk::win32
