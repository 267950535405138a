/*
 * Builds the Spanish notice for a fatal start-up stop and picks its advice by looking for known
 * phrases in the technical line.
 */
#include "startup/fatal_notice.h"

#include "startup/identity.h"

namespace vesk {

fatal_notice notice_for_fatal_stop(std::string_view technical_line) {
    fatal_notice notice;
    notice.title = std::string(identity::product_name);
    notice.heading = std::string(identity::product_name) + " no se pudo abrir.";
    // The missing-runtime check comes first, so a line that holds both that reason and a machine
    // phrase gets the download advice.
    if (technical_line.find(runtime_missing_reason) != std::string_view::npos) {
        notice.advice =
            "Falta Microsoft Edge WebView2 Runtime, el componente de Windows que muestra sus páginas. "
            "Descárguelo desde " +
            std::string(runtime_download_address) + ", instálelo y vuelva a abrir el programa.";
    } else if (technical_line.find("on this machine") != std::string_view::npos ||
               technical_line.find("for this machine") != std::string_view::npos) {
        // The machine's WebView2 settings (its administrator's policies) name a runtime that is not there.
        notice.advice =
            "La configuración de WebView2 de este equipo, que fija su administrador, indica un "
            "componente que no está disponible. Consulte al administrador del equipo.";
    } else {
        // Any other line, an empty one included, gets the generic retry advice; the technical line
        // itself always goes into the detail.
        notice.advice =
            "Vuelva a abrirlo. Si vuelve a ocurrir, reinstale el programa o envíe a soporte el "
            "detalle técnico de abajo.";
    }
    notice.detail = "Detalle técnico: " + std::string(technical_line);
    return notice;
}

}  // namespace vesk
