// Address classification of parsed addresses: the rules of the host test and what a page would try in order
// to pass a foreign address off as the service. Inputs are built from the configured service host, so the
// table holds for any VESK_SERVICE_HOST.
#include <gtest/gtest.h>

#include <string>

#include "startup/app_record.h"
#include "startup/local_page_origin.h"
#include "url/url.h"
#include "windows/address_classification.h"

namespace {

using vesk::address_category;

const std::string service(vesk::builtin_app_record().service_hosts[0]);

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string replace_dots(const std::string& s, const std::string& dot) {
    std::string out;
    for (const char c : s)
        out += c == '.' ? dot : std::string(1, c);
    return out;
}

std::string percent_encoded(const std::string& s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// The full-width form (U+FF01..U+FF5E) of every ASCII letter, digit, "." and "-": UTS #46 maps them back.
std::string full_width(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const unsigned cp = 0xFF01 + static_cast<unsigned>(c - '!');
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

enum class outcome { in_app, external, parse_failure };

struct row {
    std::string address;
    outcome expected;
    bool needs_icu = false;  // the host holds non-ASCII
};

void check(const row& r) {
    const auto url = vesk::url::parse(r.address);
    if (r.needs_icu && !vesk::url::idna_available()) {
        // Windows without icu.dll (Wine): a non-ASCII host cannot be converted, so the address fails to parse
        // and never reaches classification; the navigation policy cancels such an address and hands it to
        // nobody.
        EXPECT_FALSE(url) << r.address;
        return;
    }
    if (r.expected == outcome::parse_failure) {
        EXPECT_FALSE(url) << r.address;
        return;
    }
    ASSERT_TRUE(url) << r.address;
    const address_category expected =
        r.expected == outcome::in_app ? address_category::in_app : address_category::external;
    EXPECT_EQ(vesk::classify(*url), expected)
        << r.address << " (host " << url->host.value_or("<none>") << ")";
}

TEST(classify, always_in_app_schemes) {
    const std::string local_scheme(vesk::local_page_scheme);
    const row rows[] = {
        {"about:blank", outcome::in_app},
        {"about:srcdoc", outcome::in_app},
        {"data:text/html,<p>hola</p>", outcome::in_app},
        {"blob:https://evil.example/0b9a7c64-5d2e-4f1b-9c3a-1e2f3a4b5c6d", outcome::in_app},
        {local_scheme + "://" + std::string(vesk::local_page_host) + "/index.html", outcome::in_app},
        {"ABOUT:blank", outcome::in_app},
        // Only whole scheme words count.
        {"abouts:blank", outcome::external},
        {"about-x:blank", outcome::external},
        {"datax:text/html,x", outcome::external},
    };
    for (const row& r : rows)
        check(r);
}

TEST(classify, web_addresses_by_host) {
    const std::string local(vesk::local_page_host);
    const row rows[] = {
        {"https://" + service + "/dashboard", outcome::in_app},
        {"http://" + service + "/dashboard", outcome::in_app},
        {"https://" + service + ":8443/dashboard?x=1#y", outcome::in_app},
        {"https://" + service, outcome::in_app},
        {"https://a." + service + "/", outcome::in_app},
        {"https://a.b.c." + service + "/", outcome::in_app},
        {"https://" + upper(service) + "/", outcome::in_app},
        {"http://" + local + "/index.html?offline=1", outcome::in_app},
        {"http://" + local + ":1430/", outcome::in_app},
        {"http://sub." + local + "/", outcome::external},
        {"https://www.mercadopago.com/checkout/v1/redirect?pref_id=1", outcome::in_app},
        {"https://mercadopago.cl/", outcome::in_app},
        {"https://articulo.mercadolibre.com/x", outcome::in_app},
        {"https://www.mercadolibre.cl/", outcome::in_app},
        {"https://www.mercadolivre.com/", outcome::in_app},
        {"https://http2.mlstatic.com/frontend-assets/ui.js", outcome::in_app},
        {"https://webpay3g.transbank.cl/webpayserver/initTransaction", outcome::in_app},
        // Country sites outside the list stay outside.
        {"https://www.mercadolibre.com.ar/", outcome::external},
        {"https://www.mercadolivre.com.br/", outcome::external},
        {"https://example.com/", outcome::external},
        // Other schemes never go through the host test.
        {"wss://" + service + "/socket", outcome::external},
        {"ftp://" + service + "/", outcome::external},
        {"file://" + service + "/x", outcome::external},
        {"file:///C:/Users/x/" + service, outcome::external},
        {"mailto:soporte@" + service, outcome::external},
        {"tel:+56912345678", outcome::external},
        {"javascript:location='https://" + service + "/'", outcome::external},
        {"https2://" + service + "/", outcome::external},
        {"httpx://" + service + "/", outcome::external},
    };
    for (const row& r : rows)
        check(r);
}

// What a phishing page would try so that a foreign address passes for the service, or the other way round.
TEST(classify, addresses_made_to_look_like_the_service) {
    const row rows[] = {
        // Only the real host counts, not user information that spells the service.
        {"https://" + service + "@evil.example/", outcome::external},
        {"https://" + service + ":" + service + "@evil.example/", outcome::external},
        {"https://evil.example@" + service + "/", outcome::in_app},
        {"https://" + service + "%40evil.example/", outcome::parse_failure},
        // A backslash ends the host of a web address.
        {"https://evil.example\\@" + service + "/", outcome::external},
        {"https://evil.example\\" + service, outcome::external},
        {"https://" + service + "\\@evil.example/", outcome::in_app},
        // Glued or continued names.
        {"https://evil" + service + "/", outcome::external},
        {"https://evil-" + service + "/", outcome::external},
        {"https://" + service + ".evil.example/", outcome::external},
        {"https://" + service + "-evil.example/", outcome::external},
        {"https://evilmercadopago.com/", outcome::external},
        {"https://mercadopago.com.evil.example/", outcome::external},
        // A trailing dot is another host.
        {"https://" + service + "./", outcome::external},
        // Tabs and newlines are removed before parsing; a blank or a NUL in the host is no host at all.
        {"https://" + service.substr(0, 1) + "\t" + service.substr(1) + "/", outcome::in_app},
        {"https://" + service.substr(0, 1) + "\n\r" + service.substr(1) + "/", outcome::in_app},
        {"https://" + service.substr(0, 1) + " " + service.substr(1) + "/", outcome::parse_failure},
        {"https://" + service + "%00.evil.example/", outcome::parse_failure},
        // Percent-encoded dots and letters are decoded in the host.
        {"https://" + replace_dots(service, "%2e") + "/", outcome::in_app},
        {"https://" + replace_dots(service, "%2E") + "/", outcome::in_app},
        {"https://" + percent_encoded(service.substr(0, 1)) + service.substr(1) + "/", outcome::in_app},
        {"https://" + percent_encoded(service) + "/", outcome::in_app},
        {"https://evil.example%2f" + service + "/", outcome::parse_failure},
        // Full-width dots and letters map to the service host under UTS #46: the parser canonicalises the
        // host, so these are the service.
        {"https://" + replace_dots(service, "\xEF\xBC\x8E") + "/", outcome::in_app, true},  // ．
        {"https://" + replace_dots(service, "\xE3\x80\x82") + "/", outcome::in_app, true},  // 。
        {"https://" + full_width(service) + "/", outcome::in_app, true},
        {"https://" + full_width(upper(service)) + "/", outcome::in_app, true},
        // An ASCII label that is not valid Punycode is still a label of the host, as the engines see it.
        {"https://xn--a.evil.example/", outcome::external},
        {"https://xn--a." + service + "/", outcome::in_app},
        // A look-alike letter is another host (its label becomes punycode).
        {"https://\xD0\xB0" + service + "/", outcome::external, true},    // Cyrillic а in front
        {"https://" + service + "\xE2\x80\x8B/", outcome::in_app, true},  // zero-width space is dropped
        // Address literals are never the service.
        {"https://127.0.0.1/", outcome::external},
        {"https://2130706433/", outcome::external},
        {"https://0x7f.1/", outcome::external},
        {"https://017700000001/", outcome::external},
        {"https://[::1]/", outcome::external},
        {"https://[::ffff:127.0.0.1]/", outcome::external},
    };
    for (const row& r : rows)
        check(r);
}

TEST(classify, web_address_without_host_is_external) {
    // A record the parser never makes (a web address always has a host), so it is put together by hand.
    // Moved-in strings: assigning a literal trips a false -Wrestrict report of GCC 12 at -O3.
    vesk::url::url_record record;
    record.scheme = std::string("https");
    record.path = std::string("/");
    EXPECT_EQ(vesk::classify(record), address_category::external);
}

TEST(host_matches, equal_or_dot_suffix_byte_for_byte) {
    struct case_row {
        std::string_view host;
        std::string_view domain;
        bool matches;
    };
    const case_row rows[] = {
        {"transbank.cl", "transbank.cl", true},
        {"webpay3g.transbank.cl", "transbank.cl", true},
        {"a.b.transbank.cl", "transbank.cl", true},
        {".transbank.cl", "transbank.cl", true},
        {"xtransbank.cl", "transbank.cl", false},
        {"transbank.cl.", "transbank.cl", false},
        {"transbank.cl.evil", "transbank.cl", false},
        {"TRANSBANK.CL", "transbank.cl", false},
        {"transbank.c", "transbank.cl", false},
        {"", "transbank.cl", false},
        {"cl", "transbank.cl", false},
    };
    for (const case_row& r : rows)
        EXPECT_EQ(vesk::host_matches(r.host, r.domain), r.matches) << r.host;
}

TEST(is_service_host, uses_the_built_in_service_host_list) {
    EXPECT_TRUE(vesk::is_service_host(service));
    EXPECT_TRUE(vesk::is_service_host("www." + service));
    EXPECT_FALSE(vesk::is_service_host("x" + service));
    EXPECT_FALSE(vesk::is_service_host(service + "."));
    EXPECT_FALSE(vesk::is_service_host(vesk::local_page_host));
}

}  // namespace
