// The URL serializer and the getters of the URL API.
#include <string>

#include "url/host.h"
#include "url/idna.h"
#include "url/url.h"

namespace vesk::url {

std::string serialize(const url_record& url, bool exclude_fragment) {
    std::string out;
    // The 16 extra bytes leave room for the delimiters and port digits on top of the component
    // lengths.
    out.reserve(url.scheme.size() + (url.host ? url.host->size() : 0) + url.path.size() +
                (url.query ? url.query->size() : 0) + (url.fragment ? url.fragment->size() : 0) + 16);
    out += url.scheme;
    out += ':';
    if (url.host) {
        out += "//";
        // "@" is written only when there are credentials, and ":" only with a password: user "u"
        // with an empty password gives "u@host".
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) {
                out += ':';
                out += url.password;
            }
            out += '@';
        }
        out += *url.host;
        // A port equal to the scheme's default is absent from the record, so nothing is printed
        // for it.
        if (url.port) {
            out += ':';
            out += std::to_string(*url.port);
        }
    }
    // Without a host, a path whose first segment is empty would read back as an authority: "/." keeps it a
    // path.
    if (!url.host && !url.has_opaque_path && url.path.size() > 1 && url.path[0] == '/' &&
        url.path[1] == '/') {
        // For example, path "//p" with no host serialises as "scheme:/.//p".
        out += "/.";
    }
    out += url.path;
    if (url.query) {
        out += '?';
        out += *url.query;
    }
    // exclude_fragment drops "#" and the fragment together; a present but empty fragment still
    // yields a trailing "#".
    if (!exclude_fragment && url.fragment) {
        out += '#';
        out += *url.fragment;
    }
    return out;
}

std::string href(const url_record& url) {
    return serialize(url);
}

std::string protocol(const url_record& url) {
    return url.scheme + ':';
}

std::string username(const url_record& url) {
    return url.username;
}

std::string password(const url_record& url) {
    return url.password;
}

std::string host(const url_record& url) {
    if (!url.host) return {};
    if (!url.port) return *url.host;
    // Host and port are joined with ':', as in "example.com:8080"; with no host the result is ""
    // even if a port is set.
    return *url.host + ':' + std::to_string(*url.port);
}

std::string hostname(const url_record& url) {
    return url.host.value_or(std::string());
}

std::string port(const url_record& url) {
    return url.port ? std::to_string(*url.port) : std::string();
}

std::string pathname(const url_record& url) {
    return url.path;
}

std::string search(const url_record& url) {
    // An empty query gives "" just like an absent one, though serialize still writes "?" for it.
    if (!url.query || url.query->empty()) return {};
    return '?' + *url.query;
}

std::string hash(const url_record& url) {
    if (!url.fragment || url.fragment->empty()) return {};
    return '#' + *url.fragment;
}

std::string origin(const url_record& url) {
    if (url.scheme == "blob") {
        // The origin of the URL the blob was made under, when that is a web URL.
        const auto inner = parse(url.path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin(*inner);
        return "null";
    }
    if (url.scheme == "ftp" || url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" ||
        url.scheme == "wss") {
        // Builds on host(), so a non-default port is part of the origin; file and all other
        // schemes fall through to "null".
        return url.scheme + "://" + host(url);
    }
    return "null";
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    return detail::domain_to_ascii_checked(domain);
}

bool idna_available() {
    return detail::icu_idna_available();
}

}  // namespace vesk::url
