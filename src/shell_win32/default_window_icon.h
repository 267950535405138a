// The program's own icon resource as the RGBA image every window shows when it is given no icon of its own.
#pragma once

#include <windows.h>

#include "base/result.h"
#include "startup/builtin_settings.h"

namespace vesk::win32 {

// The id of the program's icon group (also the number of IDI_APPLICATION).
inline constexpr WORD program_icon_id = 32512;

// The system's icon extent for a GetSystemMetrics value: a value below 1 becomes 32.
int icon_extent(int metric);

// The icon's pixels as width x height RGBA, top row first. Colour bitmaps without any alpha take their
// transparency from the mask; icons without a colour bitmap fail with "monochrome icons are not supported".
result<rgba_image> icon_to_rgba(HICON icon);

// Icon resource `id` of `module`, at width x height (LoadImageW picks and scales the best image).
result<rgba_image> load_icon_resource(HMODULE module, WORD id, int width, int height);

// The icon of the title bar and the taskbar button, at the system's small icon size: the program's icon
// group's own small image when `module` has the group, else `big` scaled down; nullptr when neither can be
// had. The caller destroys it with DestroyIcon.
HICON small_window_icon(HMODULE module, HICON big);

// The RGBA image as an icon the windows can show (its alpha kept); nullptr for an empty or malformed image.
// The caller destroys it with DestroyIcon.
HICON icon_from_rgba(const rgba_image& image);

}  // namespace vesk::win32
