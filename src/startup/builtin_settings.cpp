/*
 * Turns the build's identity values into the settings handed to the window shell, and holds the
 * version parser they need. parse_semantic_version works from the right: it takes build metadata
 * after the first "+", then the pre-release after the first "-" of what remains, then exactly
 * three dot-separated numbers. check_identifiers and parse_number check each part and stop at the
 * first problem, with an error naming it. build_builtin_settings fails only when the built-in
 * version text does not parse; the icon list is fixed and the window icon comes from the shell's
 * load_default_window_icon.
 */
#include "startup/builtin_settings.h"

#include <string>
#include <utility>

#include "startup/identity.h"

namespace vesk {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric identifier: "0", or digits without a leading zero, within 64 bits.
result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    // Checked before the digit loop, so an empty part reports "is empty" instead of passing as
    // zero.
    if (text.empty()) return error{std::string(what) + " is empty"};
    for (const char c : text) {
        if (!is_digit(c)) return error{std::string(what) + " is not a number: \"" + std::string(text) + "\""};
    }
    // Only a multi-digit number is refused for its leading zero: "0" passes, "07" does not.
    if (text.size() > 1 && text.front() == '0') {
        return error{std::string(what) + " has a leading zero: \"" + std::string(text) + "\""};
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects a digit when value * 10 + digit would wrap, which happens exactly when value
        // exceeds (UINT64_MAX - digit) / 10, so "18446744073709551615" parses and
        // "18446744073709551616" is too large.
        if (value > (UINT64_MAX - digit) / 10) {
            return error{std::string(what) + " is too large: \"" + std::string(text) + "\""};
        }
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. In a pre-release a purely numeric identifier may not
// have a leading zero; build identifiers may.
status check_identifiers(std::string_view text, std::string_view what, bool numeric_without_leading_zero) {
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // With no further dot, npos as the length takes the rest of the text. Empty text, a
        // leading or trailing dot, or two dots in a row all give an empty identifier and fail.
        const std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (id.empty()) return error{std::string(what) + " has an empty identifier"};
        bool numeric = true;
        for (const char c : id) {
            if (!is_identifier_char(c)) {
                return error{std::string(what) + " has an invalid character in \"" + std::string(id) + "\""};
            }
            numeric = numeric && is_digit(c);
        }
        // Only the pre-release check passes true here, so "1.2.3-01" fails while "1.2.3+01" is
        // accepted; "0a" is not purely numeric and may start with zero.
        if (numeric_without_leading_zero && numeric && id.size() > 1 && id.front() == '0') {
            return error{std::string(what) + " identifier has a leading zero: \"" + std::string(id) + "\""};
        }
        if (dot == std::string_view::npos) return {};
        start = dot + 1;
    }
}

}  // namespace

result<semantic_version> parse_semantic_version(std::string_view text) {
    semantic_version version;
    std::string_view rest = text;

    // The build part may contain "-", so it is split off first.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        // A second "+" stays inside the build text and is not an identifier character, so it fails
        // here.
        if (const status s = check_identifiers(build, "build metadata", false); !s) return s.err();
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    // The first "-" of the remaining text starts the pre-release, so "1.2.3-rc-1" keeps "rc-1" as
    // one identifier.
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        const std::string_view pre = rest.substr(dash + 1);
        if (const status s = check_identifiers(pre, "pre-release", true); !s) return s.err();
        version.pre_release = std::string(pre);
        rest = rest.substr(0, dash);
    }

    std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
    const std::string_view names[] = {"major version", "minor version", "patch version"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return error{"a version needs exactly three numbers, major.minor.patch: \"" + std::string(text) +
                         "\""};
        }
        // For the patch number dot is npos, so substr takes the whole rest.
        const result<std::uint64_t> number = parse_number(rest.substr(0, dot), names[i]);
        if (!number) return number.err();
        *parts[i] = *number;
        rest = last ? std::string_view{} : rest.substr(dot + 1);
    }
    return version;
}

result<builtin_settings> build_builtin_settings() {
    result<semantic_version> version = parse_semantic_version(identity::version);
    // The version text comes from the build, so an unparsable one fails the whole settings step,
    // with that text placed before the parser's message.
    if (!version)
        return error{"version \"" + std::string(identity::version) + "\": " + version.err().message};

    builtin_settings settings;
    settings.product_name = identity::product_name;
    settings.version = std::move(*version);
    settings.identifier = identity::application_identifier;
    settings.package_name = identity::package_name;
    settings.publisher = identity::publisher;
    settings.description = identity::description;
    settings.bundle_icons = {"icons/vesk/32x32.png", "icons/vesk/128x128.png", "icons/vesk/128x128@2x.png",
                             "icons/vesk/icon.ico"};
    settings.default_window_icon = load_default_window_icon();
    return settings;
}

}  // namespace vesk
