#include "windows/address_classification.h"

#include "startup/app_record.h"
#include "startup/local_page_origin.h"

namespace vesk {

const std::string_view payment_domains[7] = {
    "mercadopago.com",   // Mercado Pago
    "mercadopago.cl",    // Mercado Pago, Chile
    "mercadolibre.com",  // Mercado Libre
    "mercadolibre.cl",   // Mercado Libre, Chile
    "mercadolivre.com",  // Mercado Libre, Portuguese-spelled brand
    "mlstatic.com",      // Mercado Libre group, static content
    "transbank.cl",      // Transbank
};

bool host_matches(std::string_view host, std::string_view domain) {
    if (!host.ends_with(domain)) return false;
    // Equal, or a dot in front of the domain, so that "evilmercadopago.com" is not "mercadopago.com".
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

bool is_service_host(std::string_view host) {
    for (const std::string_view service_host : builtin_app_record().service_hosts) {
        if (host_matches(host, service_host)) return true;
    }
    return false;
}

address_category classify(const url::url_record& address) {
    const std::string_view scheme = address.scheme;
    if (scheme == "about" || scheme == "blob" || scheme == "data" || scheme == local_page_scheme) {
        return address_category::in_app;
    }
    if (scheme != "http" && scheme != "https") return address_category::external;
    if (!address.host) return address_category::external;
    const std::string_view host = *address.host;
    if (host == local_page_host || is_service_host(host)) return address_category::in_app;
    for (const std::string_view domain : payment_domains) {
        if (host_matches(host, domain)) return address_category::in_app;
    }
    return address_category::external;
}

}  // namespace vesk
