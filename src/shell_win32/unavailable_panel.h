// What a window shows when its engine cannot be brought back after the engine's browser process has gone:
// with no engine there is no page to draw, so the window's own controls say what the offline page would
// (what happened, that the data are safe) with its "Reintentar" button, until the engine is back.
#pragma once

#include <windows.h>

namespace vesk::win32 {

// The command of the panel's button, as the window reports it.
inline constexpr WORD retry_engine_command = 0x5601;

inline constexpr const wchar_t* unavailable_heading = L"No se pudo mostrar la página";
inline constexpr const wchar_t* unavailable_text =
    L"El componente de Windows que muestra las páginas (WebView2) no se pudo volver a iniciar. Vuelve a "
    L"intentarlo; si no funciona, cierra el programa y ábrelo de nuevo. Tus datos están guardados en el "
    L"sistema.";
inline constexpr const wchar_t* unavailable_retry = L"Reintentar";

class unavailable_panel {
  public:
    unavailable_panel() = default;
    ~unavailable_panel();
    unavailable_panel(const unavailable_panel&) = delete;
    unavailable_panel& operator=(const unavailable_panel&) = delete;

    // Shows the panel in `parent`'s client area (again when already shown).
    void show(HWND parent);
    // Removes it.
    void hide();
    bool shown() const { return button_ != nullptr; }
    // Places the controls in the middle of the client area.
    void layout();

  private:
    HWND parent_ = nullptr;
    HWND heading_ = nullptr;
    HWND text_ = nullptr;
    HWND button_ = nullptr;
    HFONT heading_font_ = nullptr;
    HFONT text_font_ = nullptr;
};

}  // namespace vesk::win32
