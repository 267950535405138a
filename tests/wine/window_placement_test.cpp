// Where a centred window goes: the formula on data, then the real window on Wine's monitor.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_win32/window_placement.h"

namespace vesk::test {
namespace {

TEST(window_placement, centres_the_inner_size_plus_frame_width_and_top_frame) {
    const struct {
        const char* name;
        RECT frame;
        RECT work;
        SIZE inner;
        POINT expected;
    } cases[] = {
        // The bottom frame never counts; odd leftovers truncate.
        {"thin frame on full hd", {-4, -23, 4, 4}, {0, 0, 1920, 1080}, {1280, 800}, {316, 128}},
        {"thick frame, taskbar below", {-8, -31, 8, 8}, {0, 0, 1920, 1040}, {1280, 800}, {312, 104}},
        {"taskbar on the left", {-8, -31, 8, 8}, {62, 0, 1920, 1080}, {1280, 800}, {343, 124}},
        {"taskbar on top", {-8, -31, 8, 8}, {0, 40, 1920, 1080}, {1280, 800}, {312, 144}},
        // Wider or taller than the work area: negative leftovers truncate toward zero, not downwards.
        {"wider by an odd amount", {-4, -23, 4, 4}, {0, 0, 1280, 1024}, {1281, 800}, {-4, 100}},
        {"taller by an odd amount", {-4, -23, 4, 4}, {0, 0, 1280, 720}, {1000, 800}, {136, -51}},
        {"work area right of the origin", {-4, -23, 4, 4}, {1920, 0, 3200, 1024}, {1281, 800}, {1916, 100}},
    };
    for (const auto& c : cases) {
        const POINT p = win32::centred_position(c.frame, c.work, c.inner);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
}

// A 1280 by 800 client area placed at the computed position on this machine's primary monitor: the window
// lands there, its client area has the asked size and is centred horizontally, and the space above the window
// equals the space below it plus the bottom frame (which the formula leaves out).
TEST(window_placement, a_real_window_lands_centred_on_the_primary_monitor) {
    constexpr SIZE inner{1280, 800};
    auto position = win32::centred_position_on_primary_monitor(inner);
    ASSERT_TRUE(position.has_value()) << position.err().message;

    RECT outer{0, 0, inner.cx, inner.cy};
    ASSERT_TRUE(AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE));
    const HWND window = CreateWindowExW(0, L"STATIC", L"placement", WS_OVERLAPPEDWINDOW, position->x,
                                        position->y, outer.right - outer.left, outer.bottom - outer.top,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);

    RECT placed{};
    RECT client{};
    GetWindowRect(window, &placed);
    GetClientRect(window, &client);
    POINT client_origin{0, 0};
    ClientToScreen(window, &client_origin);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    DestroyWindow(window);

    EXPECT_EQ(placed.left, position->x);
    EXPECT_EQ(placed.top, position->y);
    EXPECT_EQ(client.right - client.left, inner.cx);
    EXPECT_EQ(client.bottom - client.top, inner.cy);
    const LONG left_space = client_origin.x - work.left;
    const LONG right_space = work.right - (client_origin.x + inner.cx);
    EXPECT_LE(std::abs(left_space - right_space), 1);
    const LONG bottom_frame = placed.bottom - (client_origin.y + inner.cy);
    const LONG above = placed.top - work.top;
    const LONG below = work.bottom - placed.bottom;
    EXPECT_LE(std::abs(above - (below + bottom_frame)), 1);
}

}  // namespace
}  // namespace vesk::test
