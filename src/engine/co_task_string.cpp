/*
 * Views task-memory strings as wide string views, and copies views into new CoTaskMemAlloc buffers
 * ending in a null character.
 */
#include "engine/co_task_string.h"

#include <cstring>

namespace vesk {

std::wstring_view view(const co_task_wstring& text) {
    return text ? std::wstring_view(text.get()) : std::wstring_view();
}

LPWSTR co_task_copy(std::wstring_view text) {
    // One slot more than the text, for the terminating null.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace vesk
