// Strings in task memory: the engine's getters hand them out and the receiver frees them with CoTaskMemFree.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/webview2.h"

namespace vesk {

struct co_task_free {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// Owns a string an engine getter returned; wrap the out-parameter right after the call, failed or not.
using co_task_wstring = std::unique_ptr<wchar_t, co_task_free>;

// The text of an owned string (empty for null).
std::wstring_view view(const co_task_wstring& text);

// A task-memory copy, for engines that hand strings out; nullptr when memory runs out.
LPWSTR co_task_copy(std::wstring_view text);

}  // namespace vesk
