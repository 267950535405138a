// WHATWG URL Standard: the basic URL parser, the serializer, the component getters of the URL API and the
// application/x-www-form-urlencoded byte serializer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::url {

// A parsed URL. Every text member is already in its serialised form, so the getters and the serializer only
// glue pieces together.
struct url_record {
    // User-provided on purpose (not "= default"): the parser constructs records in place inside a
    // std::optional, and value-initialising a record with an implicit constructor would clear every byte of
    // it first, a measurable part of the parse.
    url_record() {}

    std::string scheme;                 // lower case, without ":"
    std::string username;               // percent-encoded
    std::string password;               // percent-encoded
    std::optional<std::string> host;    // serialised host: domain, dotted IPv4, "[v6]", opaque host or ""
    std::optional<std::uint16_t> port;  // absent when it is the scheme's default port
    bool has_opaque_path = false;       // "mailto:x", "javascript:..."; path then holds the opaque text
    std::string path;                   // serialised path: "/a/b" for a list path, the text for an opaque one
    std::optional<std::string> query;   // without "?"
    std::optional<std::string> fragment;  // without "#"
};

// The basic URL parser, for any byte sequence (invalid UTF-8 included). nullopt is failure.
std::optional<url_record> parse(std::string_view input, const url_record* base = nullptr);

// The URL serializer.
std::string serialize(const url_record& url, bool exclude_fragment = false);

// Getters of the URL API.
std::string href(const url_record& url);
std::string protocol(const url_record& url);  // "https:"
std::string username(const url_record& url);
std::string password(const url_record& url);
std::string host(const url_record& url);  // host and ":port" when there is a port
std::string hostname(const url_record& url);
std::string port(const url_record& url);  // "" when absent
std::string pathname(const url_record& url);
std::string search(const url_record& url);  // "?query", or "" when the query is absent or empty
std::string hash(const url_record& url);    // "#fragment", or "" when absent or empty
// "scheme://host[:port]" for ftp, http(s) and ws(s), the inner URL's origin for a blob of an http(s) URL,
// otherwise "null" (an opaque origin).
std::string origin(const url_record& url);

// Whether the scheme is one of the special schemes (ftp, file, http, https, ws, wss).
bool is_special_scheme(std::string_view scheme);

// application/x-www-form-urlencoded byte serializer: alphanumerics and "*-._" stay, the blank becomes "+",
// every other byte becomes "%XX" with upper-case hex digits.
std::string form_urlencode(std::string_view bytes);

// UTS #46 domain to ASCII with the URL Standard's flags (beStrict false). nullopt is failure. An ASCII domain
// is only lower-cased; the result is never empty and holds no forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Whether non-ASCII domains can be converted. Always true on Linux; on Windows it needs the system's icu.dll
// (Windows 10 1903 and later): without it every host that holds non-ASCII fails to parse.
bool idna_available();

}  // namespace vesk::url
