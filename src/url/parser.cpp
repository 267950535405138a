// The basic URL parser. The state machine follows the URL Standard state for state; where a state only
// collects code points up to a delimiter (authority, file host, path segment, opaque path, query, fragment),
// the run is scanned and encoded in one go instead of one code point per turn of the loop.
#include <cstdint>
#include <cstring>
#include <string>

#include "url/byte_scan.h"
#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/url.h"
#include "url/utf8.h"

namespace vesk::url {
namespace {

using detail::append_percent_encoded;

// The scheme start and scheme states have no entry: run() handles them before its loop. The
// authority, host and port states are all handled by parse_authority.
enum class state {
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// at() returns this outside the input, and no byte (0 to 255) can equal it.
constexpr int eof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_scheme_char(int c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// True for "C:", "C|/x" and "C:?q", but false for "C:x", where the drive letter is followed by
// more of the segment.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Only a is lower-cased, so b must already be given in lower case: "%2E" matches "%2e".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != b[i]) return false;
    }
    return true;
}

bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Default port of a special scheme; -1 for "file"; -2 for a scheme that is not special.
int scheme_default_port(std::string_view scheme) {
    if (scheme == "https") return 443;  // by far the most common
    // Switching on the length limits each scheme to one or two comparisons.
    switch (scheme.size()) {
        case 2:
            return scheme == "ws" ? 80 : -2;
        case 3:
            if (scheme == "ftp") return 21;
            return scheme == "wss" ? 443 : -2;
        case 4:
            if (scheme == "http") return 80;
            return scheme == "file" ? -1 : -2;
        case 5:
            return scheme == "https" ? 443 : -2;
        default:
            return -2;
    }
}

// Parses one input into the url_record it was given. run() is to be called once, after the
// constructor has prepared in_.
class basic_parser {
  public:
    // Fills url, which the caller has default-constructed; the result is only meaningful when run() is true.
    basic_parser(std::string_view input, const url_record* base, url_record& url) : base_(base), url_(url) {
        prepare(input);
    }

    bool run();

  private:
    void prepare(std::string_view input);
    // Both negative and too-large indices give eof, and bytes come back as 0 to 255, so they never
    // collide with it.
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < size() ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : eof;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(in_.size()); }
    std::string_view from(std::ptrdiff_t i) const { return in_.substr(static_cast<std::size_t>(i)); }
    std::string_view range(std::ptrdiff_t b, std::ptrdiff_t e) const {
        return in_.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b));
    }

    void set_scheme(std::string_view scheme) {
        url_.scheme = scheme;
        note_scheme();
    }
    // Updates what the parser keeps about url_.scheme.
    void note_scheme() {
        // Must run whenever url_.scheme changes, because special_, is_file() and the path stop set
        // all depend on it.
        const int port = scheme_default_port(url_.scheme);
        special_ = port != -2;
        default_port_ = port;
    }
    bool is_file() const { return default_port_ == -1; }
    detail::stop_set path_stop() const { return special_ ? detail::stop_special_path : detail::stop_path; }
    std::ptrdiff_t find_path_stop(std::ptrdiff_t p) const {
        return static_cast<std::ptrdiff_t>(detail::find_stop(in_, static_cast<std::size_t>(p), path_stop()));
    }
    bool is_path_delimiter(int c) const {
        return c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
    }
    // "?" starts the query and "#" the fragment; false for any other c.
    bool begin_query_or_fragment(int c) {
        if (c == '?') {
            url_.query.emplace();
            state_ = state::query;
            return true;
        }
        if (c == '#') {
            url_.fragment.emplace();
            state_ = state::fragment;
            return true;
        }
        return false;
    }
    // base_ must not be null here. The four authority fields are copied together.
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }
    void shorten_path();
    void close_segment(int c);
    bool parse_authority(std::ptrdiff_t& p);
    bool take_plain_path(std::ptrdiff_t& p);
    bool parse_file_host(std::ptrdiff_t& p);

    const url_record* base_;
    // Either a view of the caller's input or of storage_, so storage_ must not be changed again
    // once in_ points at it.
    std::string_view in_;
    std::string storage_;
    url_record& url_;
    bool special_ = false;
    int default_port_ = -2;
    state state_ = state::no_scheme;
    // The path segment being written: it is appended to url_.path as it is read, from segment_start_ on.
    bool segment_open_ = false;
    std::size_t segment_start_ = 0;
};

// Whether any byte is non-ASCII, and whether any is a tab or newline. One block scan finds the first byte
// that is either (or another control); the rest is looked at one byte at a time only from there.
void scan_input(std::string_view input, bool* non_ascii, bool* tab_or_newline) {
    // Bytes before the position the block scan returns are not examined one by one.
    std::size_t i = detail::find_interesting<0x0E, true>(input, 0);
    *non_ascii = false;
    *tab_or_newline = false;
    for (; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        *non_ascii = *non_ascii || c >= 0x80;
        *tab_or_newline = *tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    }
}

void basic_parser::prepare(std::string_view input) {
    // Bytes become a string first (ill-formed UTF-8 turns into U+FFFD), then leading and trailing C0 controls
    // and spaces go, then every tab and newline.
    bool non_ascii = false;
    bool tab_or_newline = false;
    scan_input(input, &non_ascii, &tab_or_newline);
    // Replacement happens only when a non-ASCII byte exists and the UTF-8 is ill-formed. storage_
    // keeps the new text alive for in_.
    if (non_ascii && detail::find_invalid_utf8(input) != std::string_view::npos) {
        storage_ = detail::replace_invalid_utf8(input);
        input = storage_;
    }
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) {
        --e;
    }
    input = input.substr(b, e - b);
    if (tab_or_newline) {
        std::string stripped;
        for (const char c : input) {
            if (c == '\t' || c == '\n' || c == '\r') continue;
            if (stripped.empty()) stripped.reserve(input.size());
            stripped += c;
        }
        // When the only tabs or newlines were in the trimmed ends, nothing changed and the
        // original view is kept.
        if (stripped.size() != input.size()) {
            storage_ = std::move(stripped);
            input = storage_;
        }
    }
    in_ = input;
}

void basic_parser::shorten_path() {
    std::string& path = url_.path;
    // In a file URL a path that is exactly a normalised drive letter, "/C:", is never shortened.
    if (is_file() && path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    const std::size_t slash = path.rfind('/');
    // Drops the last "/segment": "/a/b" becomes "/a". An empty path stays empty.
    if (slash != std::string::npos) path.resize(slash);
}

// The end of a path segment, at c: single- and double-dot segments are resolved, a drive letter at the start
// of a file path is normalised.
void basic_parser::close_segment(int c) {
    std::string& path = url_.path;
    // A delimiter right after a slash closes an empty segment, so one is opened here first.
    if (!segment_open_) {
        segment_start_ = path.size();
        path += '/';
    }
    segment_open_ = false;
    const std::string_view segment = std::string_view(path).substr(segment_start_ + 1);
    const bool slash = c == '/' || (special_ && c == '\\');
    // "/a/b/.." at eof: resize to "/a/b", shorten to "/a", then add "/" to give "/a/". Before a
    // "/", the next segment supplies the slash, so "/a/b/../c" becomes "/a/c".
    if (is_double_dot(segment)) {
        path.resize(segment_start_);
        shorten_path();
        if (!slash) path += '/';
    } else if (is_single_dot(segment)) {
        path.resize(segment_start_);
        if (!slash) path += '/';
    } else if (is_file() && segment_start_ == 0 && is_windows_drive_letter(segment)) {
        // segment_start_ is the index of the segment's slash, so +2 is the second byte of the
        // segment: "/C|" becomes "/C:". This happens only for the first segment of a file path.
        path[segment_start_ + 2] = ':';
    }
}

// Authority state through port state: user information up to the last "@", then host and port, up to the
// first delimiter. On success p points at that delimiter.
bool basic_parser::parse_authority(std::ptrdiff_t& p) {
    const std::ptrdiff_t end = find_path_stop(p);
    const std::string_view authority = range(p, end);

    // Most authorities are a bare host: no "@", "[" or ":" anywhere in them.
    const bool bare_host = detail::find_interesting<0, false, '@', '[', ':'>(
                               in_, static_cast<std::size_t>(p)) >= static_cast<std::size_t>(end);
    std::string_view host_and_port = authority;
    // The last "@" separates the userinfo, so in "a@b@host" the userinfo is "a@b".
    const std::size_t at_sign = bare_host ? std::string_view::npos : authority.rfind('@');
    if (at_sign != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at_sign);
        host_and_port = authority.substr(at_sign + 1);
        // "user@" with nothing after it fails.
        if (host_and_port.empty()) return false;
        // The first colon separates the two parts: "u:p:q" gives username "u" and password "p:q".
        const std::size_t colon = userinfo.find(':');
        append_percent_encoded(url_.username, userinfo.substr(0, colon), detail::userinfo_set);
        if (colon != std::string_view::npos) {
            append_percent_encoded(url_.password, userinfo.substr(colon + 1), detail::userinfo_set);
        }
    }

    // A ":" inside brackets belongs to an IPv6 address.
    std::size_t colon = std::string_view::npos;
    if (bare_host) {
        // Nothing to split.
    } else if (host_and_port.find('[') == std::string_view::npos) {
        colon = host_and_port.find(':');
    } else {
        bool inside_brackets = false;
        // For "[::1]:8080", the colons inside the brackets are skipped and the colon found is at
        // index 5.
        for (std::size_t i = 0; i < host_and_port.size(); ++i) {
            const char c = host_and_port[i];
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            if (c == ':' && !inside_brackets) {
                colon = i;
                break;
            }
        }
    }
    const std::string_view host_text = host_and_port.substr(0, colon);
    // A port with no host, as in ":80", fails for every URL, and a special URL always needs a
    // host. A URL that is not special with an empty authority gets the empty host.
    if (colon != std::string_view::npos && host_text.empty()) return false;
    if (special_ && host_text.empty()) return false;
    auto host = detail::parse_host(host_text, special_);
    if (!host) return false;
    url_.host = std::move(host);

    if (colon != std::string_view::npos) {
        const std::string_view digits = host_and_port.substr(colon + 1);
        std::uint32_t port = 0;
        for (const char c : digits) {
            if (!is_digit(c)) return false;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Checking after every digit keeps port small: "99999" fails at its fifth digit.
            if (port > 65535) return false;
        }
        if (!digits.empty() && static_cast<int>(port) != default_port_) {
            url_.port = static_cast<std::uint16_t>(port);
        }
    }
    p = end;
    return true;
}

// The whole path in one piece, when it needs none of the per-segment work: no byte to encode, no backslash
// in a special URL, no segment that starts with "." or "%" (it could be a dot segment). File URLs, with their
// drive letters, never come here. On success p points at the "?" or "#" after the path, or at the end, and
// that delimiter has been dealt with.
bool basic_parser::take_plain_path(std::ptrdiff_t& p) {
    const auto start = static_cast<std::size_t>(p);
    std::size_t i = start;
    bool segment_start = true;
    for (;;) {
        // This is checked at the start and after every "/". A leading "." or "%" could begin a dot
        // segment, so such input goes to the per-segment path.
        if (segment_start && i < in_.size() && (in_[i] == '.' || in_[i] == '%')) return false;
        i = special_ ? detail::find_interesting<0x21, true, '"', '#', '<', '>', '?', '^', '`', '{', '}', '/',
                                                '\\'>(in_, i)
                     : detail::find_interesting<0x21, true, '"', '#', '<', '>', '?', '^', '`', '{', '}', '/'>(
                           in_, i);
        if (i == in_.size() || in_[i] == '?' || in_[i] == '#') break;
        if (in_[i] != '/') return false;  // a byte to encode, or a backslash
        segment_start = true;
        ++i;
    }
    url_.path.reserve(i - start + 1);
    url_.path += '/';
    url_.path.append(in_.data() + start, i - start);
    p = static_cast<std::ptrdiff_t>(i);
    // At the end of the input at(p) is eof, so nothing starts, and run() stops because p has
    // reached the size.
    begin_query_or_fragment(at(p));
    return true;
}

// File host state: on success p points at the delimiter after the host.
bool basic_parser::parse_file_host(std::ptrdiff_t& p) {
    const std::ptrdiff_t end = find_path_stop(p);
    const std::string_view buffer = range(p, end);
    p = end;
    if (is_windows_drive_letter(buffer)) {
        // Not a host after all: the drive letter is the first path segment.
        url_.path.assign(1, '/').append(buffer);
        segment_start_ = 0;
        segment_open_ = true;
        state_ = state::path;
        return true;
    }
    state_ = state::path_start;
    if (buffer.empty()) {
        url_.host.emplace();
        return true;
    }
    auto host = detail::parse_host(buffer, true);
    if (!host) return false;
    // "localhost" is stored as the empty host.
    if (*host == "localhost") host->clear();
    url_.host = std::move(host);
    return true;
}

bool basic_parser::run() {
    std::ptrdiff_t p = 0;

    // Scheme start and scheme states.
    std::ptrdiff_t scheme_end = 0;
    // The two prefixes matched literally are already lower case, so they need no lower-casing
    // pass.
    bool lower_case = true;
    if (in_.starts_with("https:")) {
        scheme_end = 5;
    } else if (in_.starts_with("http:")) {
        scheme_end = 4;
    } else if (is_alpha(at(0))) {
        scheme_end = 1;
        while (scheme_end < size() && is_scheme_char(in_[static_cast<std::size_t>(scheme_end)])) {
            ++scheme_end;
        }
        lower_case = false;
    }
    // Without a ":" right after the scheme characters, p stays 0 and the whole input is read again
    // in the no_scheme state.
    if (scheme_end > 0 && at(scheme_end) == ':') {
        url_.scheme.assign(in_.data(), static_cast<std::size_t>(scheme_end));
        if (!lower_case) {
            for (char& c : url_.scheme) {
                c = to_lower(c);
            }
        }
        note_scheme();
        p = scheme_end;
        if (is_file()) {
            state_ = state::file;
        } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
            state_ = state::special_relative_or_authority;
        } else if (special_) {
            state_ = state::special_authority_slashes;
        } else if (at(p + 1) == '/') {
            state_ = state::path_or_authority;
            ++p;
        } else {
            // Any other text after the colon, as in "mailto:a@b", is an opaque path.
            url_.has_opaque_path = true;
            state_ = state::opaque_path;
        }
        ++p;
    } else {
        state_ = state::no_scheme;
    }

    // A break from the switch consumes c, and p moves on by one. A continue runs the new state on
    // the same c. The loop runs once with c == eof, at p == size, so states can finish their work.
    for (;;) {
        const int c = at(p);
        switch (state_) {
            case state::no_scheme:
                // Input with no scheme needs a base, and with an opaque-path base only a fragment
                // such as "#x" is allowed.
                if (base_ == nullptr || (base_->has_opaque_path && c != '#')) return false;
                if (base_->has_opaque_path) {
                    set_scheme(base_->scheme);
                    url_.path = base_->path;
                    url_.has_opaque_path = true;
                    url_.query = base_->query;
                    url_.fragment.emplace();
                    state_ = state::fragment;
                    break;
                }
                // The next state is chosen from the base's scheme; continue keeps the same c for
                // it.
                state_ = scheme_default_port(base_->scheme) == -1 ? state::file : state::relative;
                continue;

            case state::special_relative_or_authority:
                // "//" skips both slashes: one with ++p and one with the loop's step.
                if (c == '/' && at(p + 1) == '/') {
                    state_ = state::special_authority_ignore_slashes;
                    ++p;
                    break;
                }
                state_ = state::relative;
                continue;

            case state::path_or_authority:
                if (c == '/') {
                    state_ = state::authority;
                    break;
                }
                state_ = state::path;
                continue;

            case state::relative:
                set_scheme(base_->scheme);
                if (c == '/' || (special_ && c == '\\')) {
                    state_ = state::relative_slash;
                    break;
                }
                // "?x" keeps the base path and takes a new query. Empty input gives the base
                // without its fragment, because the fragment is never copied.
                copy_authority_from_base();
                url_.path = base_->path;
                url_.query = base_->query;
                if (begin_query_or_fragment(c) || c == eof) break;
                // Other input is relative to the base path: the query goes, and the last segment
                // goes too. Base "/a/b" with input "c" gives "/a/c".
                url_.query.reset();
                shorten_path();
                state_ = state::path;
                continue;

            case state::relative_slash:
                // In a special URL, "/\" counts as "//".
                if (special_ && (c == '/' || c == '\\')) {
                    state_ = state::special_authority_ignore_slashes;
                    break;
                }
                if (c == '/') {
                    state_ = state::authority;
                    break;
                }
                // "/x" keeps the base authority and builds a new path.
                copy_authority_from_base();
                state_ = state::path;
                continue;

            case state::special_authority_slashes:
                state_ = state::special_authority_ignore_slashes;
                // Missing slashes are accepted: "http:x" goes on to the authority at "x".
                if (c == '/' && at(p + 1) == '/') {
                    ++p;
                    break;
                }
                continue;

            case state::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state_ = state::authority;
                    continue;
                }
                break;

            case state::authority:
                // p is left at the delimiter, so path_start sees it.
                if (!parse_authority(p)) return false;
                state_ = state::path_start;
                continue;

            case state::file:
                set_scheme("file");
                url_.host.emplace();
                if (c == '/' || c == '\\') {
                    state_ = state::file_slash;
                    break;
                }
                if (base_ != nullptr && base_->scheme == "file") {
                    url_.host = base_->host;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (begin_query_or_fragment(c) || c == eof) break;
                    url_.query.reset();
                    // Input that starts with its own drive letter replaces the base path instead
                    // of resolving against it.
                    if (starts_with_windows_drive_letter(from(p))) {
                        url_.path.clear();
                    } else {
                        shorten_path();
                    }
                    state_ = state::path;
                    continue;
                }
                state_ = state::path;
                continue;

            case state::file_slash:
                if (c == '/' || c == '\\') {
                    state_ = state::file_host;
                    break;
                }
                if (base_ != nullptr && base_->scheme == "file") {
                    url_.host = base_->host;
                    const std::string_view base_path = base_->path;
                    const std::string_view first =
                        base_path.substr(0, std::min<std::size_t>(base_path.size(), 3));
                    // With "file:/x" and a base path such as "/C:/y", the base's drive letter is
                    // kept as the first segment, unless the input brings its own.
                    if (!starts_with_windows_drive_letter(from(p)) && first.size() == 3 && first[0] == '/' &&
                        is_normalized_windows_drive_letter(first.substr(1)) &&
                        (base_path.size() == 3 || base_path[3] == '/')) {
                        url_.path.append(first);
                    }
                }
                state_ = state::path;
                continue;

            case state::file_host:
                // parse_file_host sets state_ itself and leaves p at the delimiter.
                if (!parse_file_host(p)) return false;
                continue;

            case state::path_start:
                if (special_) {
                    state_ = state::path;
                    if (c != '/' && c != '\\') continue;
                } else if (!begin_query_or_fragment(c) && c != eof) {
                    state_ = state::path;
                    if (c != '/') continue;
                }
                break;

            case state::path:
                // "?" and "#" also start the query or the fragment. For "/"
                // begin_query_or_fragment does nothing, and the state stays path.
                if (c == eof || is_path_delimiter(c)) {
                    close_segment(c);
                    begin_query_or_fragment(c);
                    break;
                }
                // The fast path is tried only before the first segment of a path that is not a
                // file path.
                if (!segment_open_ && url_.path.empty() && !is_file() && take_plain_path(p)) break;
                if (!segment_open_) {
                    segment_start_ = url_.path.size();
                    url_.path += '/';
                    segment_open_ = true;
                }
                // p is left on the stop byte, not past it, so continue handles that delimiter in
                // the same state.
                p = static_cast<std::ptrdiff_t>(detail::append_encoded_until(
                    url_.path, in_, static_cast<std::size_t>(p), detail::path_set, path_stop()));
                continue;

            case state::opaque_path: {
                const auto end = static_cast<std::ptrdiff_t>(
                    detail::append_encoded_until(url_.path, in_, static_cast<std::size_t>(p),
                                                 detail::c0_control_set, detail::stop_opaque_path));
                // A space right before the query or fragment is encoded, so that serialising the URL and
                // parsing it again gives the same URL.
                if (end < size() && end > p && at(end - 1) == ' ') {
                    url_.path.pop_back();
                    url_.path += "%20";
                }
                p = end;
                // p points at the "?" or "#", or at the end. The break consumes that delimiter.
                begin_query_or_fragment(at(p));
                break;
            }

            case state::query: {
                p = static_cast<std::ptrdiff_t>(detail::append_encoded_until(
                    *url_.query, in_, static_cast<std::size_t>(p),
                    special_ ? detail::special_query_set : detail::query_set, detail::stop_query));
                // Query text ends at the stop set, and only "#" starts another state from there.
                if (at(p) == '#') {
                    url_.fragment.emplace();
                    state_ = state::fragment;
                }
                break;
            }

            case state::fragment:
                // The fragment takes the rest of the input at once, and p = size ends the loop.
                if (p < size()) {
                    detail::append_encoded_until(*url_.fragment, in_, static_cast<std::size_t>(p),
                                                 detail::fragment_set, detail::stop_none);
                }
                p = size();
                break;
        }
        if (p >= size()) break;
        ++p;
    }
    return true;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    // "file" counts as special because it has an entry (-1) in scheme_default_port.
    return scheme_default_port(scheme) != -2;
}

std::optional<url_record> parse(std::string_view input, const url_record* base) {
    std::optional<url_record> url(std::in_place);
    // The record is built in place and dropped on failure, so the caller sees nullopt rather than
    // a partly filled URL.
    if (!basic_parser(input, base, *url).run()) url.reset();
    return url;
}

}  // namespace vesk::url
