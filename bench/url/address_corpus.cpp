/*
 * Generates the benchmark address corpus from a fixed-seed linear congruential generator, so every
 * call with the same count yields the same list. Each address first draws a kind from 0 to 99 that
 * picks its family: service pages with an optional query and fragment, payment checkouts, foreign
 * sites, mailto and tel links, or internationalised hosts. A prefix from the matching table is
 * then completed with random digits.
 */
#include "address_corpus.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vesk::bench {
namespace {

// A small linear congruential generator: the same corpus on every run and every machine.
struct lcg {
    // Fixed seed: each address_corpus call starts a fresh generator here, so two calls produce
    // identical corpora.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        // Unsigned arithmetic wraps modulo 2^64, so the step never overflows.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Shifting by 33 keeps the top 31 bits, since the low bits of a power-of-two modulus
        // generator repeat with short periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Called here only with n from 2 to 100.
    std::size_t below(std::size_t n) { return next() % n; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }
};

constexpr std::array<std::string_view, 8> service_pages = {"/dashboard",        "/ventas",
                                                           "/clientes",         "/productos/inventario",
                                                           "/reportes/mensual", "/configuracion/usuarios",
                                                           "/caja/apertura",    "/pedidos/pendientes"};
constexpr std::array<std::string_view, 6> payment_checkouts = {
    "https://www.mercadopago.cl/checkout/v1/redirect?pref_id=",
    "https://www.mercadopago.com/checkout/v1/payment/redirect/?preference-id=",
    "https://webpay3g.transbank.cl/webpayserver/initTransaction?token_ws=",
    "https://articulo.mercadolibre.cl/MLC-",
    "https://http2.mlstatic.com/D_NQ_NP_2X_",
    "https://www.mercadolivre.com/jms/mlb/lgz/login?platform_id=ML&go="};
constexpr std::array<std::string_view, 10> foreign_sites = {
    "https://www.google.com/search?q=",
    "https://github.com/kolvarine/issues/",
    "https://es.wikipedia.org/wiki/Regi%C3%B3n_de_Valpara%C3%ADso#",
    "http://example.org/docs/../manual/./index.html?v=",
    "https://www.youtube.com/watch?v=",
    "https://drive.google.com/file/d/",
    "https://www.sii.cl/servicios_online/1039-1183.html?rut=",
    "https://accounts.example.com:8443/oauth/authorize?client_id=desk&redirect_uri=https%3A%2F%2Fapp&state=",
    "HTTPS://WWW.BANCOESTADO.CL/Personas/",
    "https://user@files.example.net/share/"};
constexpr std::array<std::string_view, 5> idn_sites = {
    "https://www.\xC3\xB1"
    "and\xC3\xBA.cl/tienda?id=",  // ñandú
    "https://m\xC3\xBC"
    "nchen.de/stadt/",                                   // münchen
    "https://\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp/",  // 日本語
    "https://caf\xC3\xA9.example/menu#",
    "https://b\xC3\xBC"
    "cher.example/isbn/"};

std::string number(lcg& random, std::size_t digits) {
    std::string out;
    for (std::size_t i = 0; i < digits; ++i)
        out += static_cast<char>('0' + random.below(10));
    return out;
}

}  // namespace

std::vector<std::string> address_corpus(std::size_t count) {
    lcg random;
    std::vector<std::string> corpus;
    corpus.reserve(count);
    while (corpus.size() < count) {
        // Shares of 100: 0-49 service pages (50), 50-64 payment (15), 65-87 foreign (23), 88-92
        // mailto (5), 93-96 tel (4), 97-99 internationalised (3).
        const std::size_t kind = random.below(100);
        std::string address;
        if (kind < 50) {
            address = "https://app.kolvarine.cl";
            address += random.pick(service_pages);
            if (random.below(2) == 0) {
                // Digits 3, 7 and 42 give ?desde=2024-03-17&pagina=42&orden=fecha%20desc.
                address += "?desde=2024-0" + number(random, 1) + "-1" + number(random, 1) +
                           "&pagina=" + number(random, 2) + "&orden=fecha%20desc";
            }
            // One service page in four also gets a fragment such as #fila-042.
            if (random.below(4) == 0) address += "#fila-" + number(random, 3);
        } else if (kind < 65) {
            // A checkout prefix, 9 digits, a dash, then 12 digits.
            address =
                std::string(random.pick(payment_checkouts)) + number(random, 9) + "-" + number(random, 12);
        } else if (kind < 88) {
            address = std::string(random.pick(foreign_sites)) + number(random, 6);
        } else if (kind < 93) {
            address = "mailto:soporte@kolvarine.cl?subject=Consulta%20" + number(random, 5) + "&body=Hola";
        } else if (kind < 97) {
            address = "tel:+569" + number(random, 8);
        } else {
            address = std::string(random.pick(idn_sites)) + number(random, 4);
        }
        corpus.push_back(std::move(address));
    }
    return corpus;
}

}  // namespace vesk::bench
