/*
 * Shows a centred heading, a body text and a retry button as child controls of a host window. The
 * fonts come from the system's message font. show() creates the controls and fonts, layout()
 * places them from the parent's client size and DPI, and hide() destroys them. The button's
 * presence is what shown() reports, and its control id lets the parent recognise its WM_COMMAND.
 */
#include "shell_win32/unavailable_panel.h"

#include <algorithm>

#include "shell_win32/dpi.h"

namespace vesk::win32 {
namespace {

HFONT message_font(int scale_percent, LONG weight) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
    LOGFONTW font = metrics.lfMessageFont;
    // Scales the system height by a percentage, truncating. For example, 150 turns -12 into -18.
    font.lfHeight = font.lfHeight * scale_percent / 100;
    font.lfWeight = weight;
    return CreateFontIndirectW(&font);
}

// For a child window, the HMENU argument carries the control id.
HWND child(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, WORD id, HFONT font) {
    const HWND made = CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                      GetModuleHandleW(nullptr), nullptr);
    // The font stays owned by the panel. hide() destroys the controls before deleting the fonts
    // they use.
    if (made != nullptr && font != nullptr)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
}

}  // namespace

unavailable_panel::~unavailable_panel() {
    hide();
}

void unavailable_panel::show(HWND parent) {
    // The same parent gives no change. A new parent first frees the old controls and fonts.
    if (shown() && parent == parent_) return;
    hide();
    parent_ = parent;
    heading_font_ = message_font(150, FW_SEMIBOLD);
    text_font_ = message_font(100, FW_NORMAL);
    heading_ = child(parent, L"STATIC", unavailable_heading, SS_CENTER | SS_NOPREFIX, 0, heading_font_);
    text_ = child(parent, L"STATIC", unavailable_text, SS_CENTER | SS_NOPREFIX, 0, text_font_);
    button_ = child(parent, L"BUTTON", unavailable_retry, WS_TABSTOP | BS_DEFPUSHBUTTON, retry_engine_command,
                    text_font_);
    layout();
    if (button_ != nullptr) SetFocus(button_);
}

void unavailable_panel::hide() {
    for (HWND* control : {&heading_, &text_, &button_}) {
        if (*control != nullptr) DestroyWindow(*control);
        *control = nullptr;
    }
    for (HFONT* font : {&heading_font_, &text_font_}) {
        if (*font != nullptr) DeleteObject(*font);
        *font = nullptr;
    }
    parent_ = nullptr;
}

void unavailable_panel::layout() {
    if (!shown()) return;
    RECT client{};
    GetClientRect(parent_, &client);
    const UINT dpi = dpi_of_window(parent_);
    // The width is the client width less a 48 margin, capped at 420 (both scaled by to_physical),
    // so narrow windows shrink the text column.
    const int width = std::min<int>(client.right - client.left - to_physical(48, dpi), to_physical(420, dpi));
    const int left = (client.right - client.left - width) / 2;
    const int heading_height = to_physical(32, dpi);
    const int text_height = to_physical(64, dpi);
    const int button_width = to_physical(140, dpi);
    const int button_height = to_physical(36, dpi);
    const int gap = to_physical(16, dpi);
    // Centres the whole stack of three controls and two gaps. In a client shorter than the stack,
    // it is clamped to 0 so the heading stays visible and the bottom is cut off.
    int top = (client.bottom - client.top - heading_height - text_height - button_height - 2 * gap) / 2;
    top = std::max(top, 0);
    MoveWindow(heading_, left, top, width, heading_height, TRUE);
    top += heading_height + gap;
    MoveWindow(text_, left, top, width, text_height, TRUE);
    top += text_height + gap;
    // The button is centred on its own width, not on the column.
    MoveWindow(button_, (client.right - client.left - button_width) / 2, top, button_width, button_height,
               TRUE);
}

}  // namespace vesk::win32
