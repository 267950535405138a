// What a person is told of a fatal stop: the advice fits the cause, and the technical line is kept whole.
#include "startup/fatal_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/identity.h"

namespace vesk {
namespace {

TEST(fatal_notice, says_what_happened_what_to_do_and_keeps_the_technical_line) {
    const struct {
        std::string line;
        std::string advice_holds;  // a piece of the advice that only this cause gets
    } cases[] = {
        {"Failed to setup app: " + std::string(runtime_missing_reason),
         std::string(runtime_download_address)},
        {"Failed to setup app: the WebView2 runtime set for this machine is missing: C:\\fijo\\EBWebView",
         "administrador del equipo"},
        {"Failed to setup app: the WebView2 release channels allowed on this machine leave out the WebView2 "
         "Runtime",
         "administrador del equipo"},
        {"error al construir los ajustes: sin memoria", "reinstale el programa"},
        {"Failed to setup app: the web view cannot be created (0x80004005)", "reinstale el programa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const fatal_notice notice = notice_for_fatal_stop(c.line);
        EXPECT_EQ(notice.title, identity::product_name);
        EXPECT_EQ(notice.heading, std::string(identity::product_name) + " no se pudo abrir.");
        EXPECT_NE(notice.advice.find(c.advice_holds), std::string::npos) << notice.advice;
        EXPECT_EQ(notice.detail, "Detalle técnico: " + c.line);
    }
}

}  // namespace
}  // namespace vesk
