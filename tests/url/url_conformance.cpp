// url_conformance [--idna-optional] FILE...: runs URL parser cases written in the web-platform-tests formats.
//
//   [ "comment", {input, base, href, protocol, ..., hash[, origin]}, {input, base, failure: true},
//     {input, output} ]
//
// A URL case is parsed as `new URL(input, base)` would: base null means none, and a base that fails to parse
// makes the case fail to parse. An {input, output} case is domain to ASCII of input, seen as the host of
// "https://" + input + "/x"; output null means failure. Inputs the web-platform-tests IDNA harness skips
// (empty, or holding a code point that would end or break the host in that URL) are skipped here too.
//
// With --idna-optional, on a system without ICU (Windows without icu.dll), a case whose input or base holds
// non-ASCII (raw or percent-encoded) must fail to parse instead: that is the documented behaviour there. Use
// it only for files that put non-ASCII in hosts alone. ASCII hosts, Punycode labels included, never need ICU.
//
// Prints each failing case, then "N passed, M failed"; exits 0 only when nothing failed.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

using nlohmann::json;

struct tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hex4(std::string_view s) {
    return static_cast<unsigned>(std::stoul(std::string(s), nullptr, 16));
}

// JSON may carry lone surrogates (\uD800) that JavaScript turns into U+FFFD when the string reaches the URL
// API. The JSON reader rejects them, so they are rewritten to \uFFFD first.
std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto escape_at = [&](std::size_t i) {
        return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' && is_hex(text[i + 2]) &&
               is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (!escape_at(i)) {
            out += text[i];
            out += text[i + 1];  // an escaped character, "\\" included, is copied whole
            ++i;
            continue;
        }
        const unsigned unit = hex4(std::string_view(text).substr(i + 2, 4));
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && escape_at(i + 6)) {
            const unsigned next = hex4(std::string_view(text).substr(i + 8, 4));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(text, i, 12);
                i += 11;
                continue;
            }
        }
        if (high || low) {
            out += "\\uFFFD";
        } else {
            out.append(text, i, 6);
        }
        i += 5;
    }
    return out;
}

// Non-ASCII, written as such or percent-encoded: what a host needs ICU for.
bool holds_non_ascii(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2]) &&
            std::string_view("89abcdefABCDEF").find(s[i + 1]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// What `new URL(input, base)` gives.
std::optional<vesk::url::url_record> construct(const std::string& input, const json& base) {
    if (base.is_string()) {
        const auto parsed_base = vesk::url::parse(base.get<std::string>());
        if (!parsed_base) return std::nullopt;
        return vesk::url::parse(input, &*parsed_base);
    }
    return vesk::url::parse(input);
}

std::string describe(const json& c) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "<" + std::string + ">" at -O3.
    std::string text = "<";
    text += c.value("input", std::string());
    text += '>';
    if (c.contains("base") && c["base"].is_string()) {
        text += " against <";
        text += c["base"].get<std::string>();
        text += '>';
    }
    return text;
}

void report(tally& t, const json& c, const std::string& what) {
    ++t.failed;
    std::cout << "FAIL " << describe(c) << ": " << what << "\n";
}

void run_url_case(tally& t, const json& c, bool idna_optional) {
    const std::string input = c["input"].get<std::string>();
    const auto url = construct(input, c.value("base", json()));
    const bool base_non_ascii =
        c.contains("base") && c["base"].is_string() && holds_non_ascii(c["base"].get<std::string>());
    if (idna_optional && !vesk::url::idna_available() && (holds_non_ascii(input) || base_non_ascii)) {
        // Without ICU a host that holds non-ASCII cannot be converted, and such a file puts non-ASCII only in
        // hosts: every such case fails to parse.
        if (url) {
            report(t, c, "expected failure without ICU, got " + vesk::url::href(*url));
        } else {
            ++t.passed;
        }
        return;
    }
    if (c.value("failure", false)) {
        if (url) {
            report(t, c, "expected failure, got " + vesk::url::href(*url));
        } else {
            ++t.passed;
        }
        return;
    }
    if (!url) {
        report(t, c, "expected " + c.value("href", std::string()) + ", got failure");
        return;
    }
    struct getter {
        const char* name;
        std::string (*get)(const vesk::url::url_record&);
    };
    static constexpr getter getters[] = {
        {"href", vesk::url::href},         {"protocol", vesk::url::protocol},
        {"username", vesk::url::username}, {"password", vesk::url::password},
        {"host", vesk::url::host},         {"hostname", vesk::url::hostname},
        {"port", vesk::url::port},         {"pathname", vesk::url::pathname},
        {"search", vesk::url::search},     {"hash", vesk::url::hash},
        {"origin", vesk::url::origin},
    };
    std::string mismatches;
    for (const getter& g : getters) {
        if (!c.contains(g.name) || !c[g.name].is_string()) continue;
        const std::string expected = c[g.name].get<std::string>();
        const std::string actual = g.get(*url);
        if (expected != actual) {
            mismatches += std::string(mismatches.empty() ? "" : "; ") + g.name + " expected \"" + expected +
                          "\" got \"" + actual + "\"";
        }
    }
    if (mismatches.empty()) {
        ++t.passed;
    } else {
        report(t, c, mismatches);
    }
}

// The inputs the web-platform-tests IDNA harness leaves out: "https://" + input + "/x" would not carry them
// as a host.
bool skipped_by_idna_harness(std::string_view input) {
    if (input.empty()) return true;
    for (const char ch : input) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b == 0x7F) return true;
        if (std::string_view("%#/:<>?@[\\]^|").find(ch) != std::string_view::npos) return true;
    }
    return false;
}

void run_idna_case(tally& t, const json& c, bool idna_optional) {
    const std::string input = c["input"].get<std::string>();
    if (skipped_by_idna_harness(input)) {
        ++t.skipped;
        return;
    }
    const auto url = vesk::url::parse("https://" + input + "/x");
    const bool expect_failure = c["output"].is_null();
    if (idna_optional && !vesk::url::idna_available() && holds_non_ascii(input)) {
        if (url) {
            report(t, c, "expected failure without ICU, got " + vesk::url::host(*url));
        } else {
            ++t.passed;
        }
        return;
    }
    if (expect_failure) {
        if (url) {
            report(t, c, "expected failure, got host " + vesk::url::host(*url));
        } else {
            ++t.passed;
        }
        return;
    }
    const std::string output = c["output"].get<std::string>();
    if (!url) {
        report(t, c, "expected host " + output + ", got failure");
    } else if (vesk::url::host(*url) != output || vesk::url::hostname(*url) != output ||
               vesk::url::pathname(*url) != "/x" || vesk::url::href(*url) != "https://" + output + "/x") {
        report(t, c, "expected host " + output + ", got " + vesk::url::href(*url));
    } else {
        ++t.passed;
    }
}

bool run_file(tally& t, const std::string& path, bool idna_optional) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cout << "cannot read " << path << "\n";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const json cases = json::parse(replace_lone_surrogates(text.str()), nullptr, false);
    if (cases.is_discarded() || !cases.is_array()) {
        std::cout << path << ": not a JSON array\n";
        return false;
    }
    for (const json& c : cases) {
        if (c.is_string()) continue;
        if (!c.is_object() || !c.contains("input") || !c["input"].is_string()) {
            std::cout << path << ": case without a text input: " << c.dump() << "\n";
            ++t.failed;
            continue;
        }
        if (c.contains("output") && !c.contains("href") && !c.contains("failure")) {
            run_idna_case(t, c, idna_optional);
        } else {
            run_url_case(t, c, idna_optional);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tally t;
    bool idna_optional = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--idna-optional") {
            idna_optional = true;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cout << "usage: url_conformance [--idna-optional] FILE...\n";
        return 2;
    }
    bool readable = true;
    for (const std::string& path : files)
        readable = run_file(t, path, idna_optional) && readable;
    if (t.skipped > 0) std::cout << t.skipped << " skipped (inputs the IDNA harness does not test)\n";
    if (!vesk::url::idna_available()) std::cout << "ICU is not available: non-ASCII hosts fail to parse\n";
    std::cout << t.passed << " passed, " << t.failed << " failed\n";
    return readable && t.failed == 0 ? 0 : 1;
}
