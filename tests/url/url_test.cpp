// What the conformance data files cannot express: the form-urlencoded byte serializer, byte input that is not
// well-formed UTF-8, very long input, and the domain-to-ASCII entry point.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "url/url.h"

namespace {

using vesk::url::form_urlencode;
using vesk::url::parse;

TEST(form_urlencode, encodes_every_byte_outside_alphanumerics_and_star_dash_dot_underscore) {
    struct row {
        std::string in;
        std::string out;
    };
    const row rows[] = {
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"*-._", "*-._"},
        {" ", "+"},
        {"a b  c", "a+b++c"},
        {"%", "%25"},
        {":", "%3A"},
        {"/", "%2F"},
        {"?", "%3F"},
        {"=", "%3D"},
        {"&", "%26"},
        {"#", "%23"},
        {"+", "%2B"},
        {"~", "%7E"},
        {"!'()", "%21%27%28%29"},
        {std::string("\0\x1f\x7f", 3), "%00%1F%7F"},
        {"\xC3\xA9", "%C3%A9"},                // é: each byte its own group
        {"\xE2\x82\xAC", "%E2%82%AC"},         // €
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // 😀
        {"\xFF\xC3", "%FF%C3"},                // bytes, not characters: no replacement
        {"https://app.example/dashboard?a=1&b=2#x",
         "https%3A%2F%2Fapp.example%2Fdashboard%3Fa%3D1%26b%3D2%23x"},
    };
    for (const row& r : rows)
        EXPECT_EQ(form_urlencode(r.in), r.out) << r.in;
}

// Bytes that are not well-formed UTF-8 read as U+FFFD, one per maximal ill-formed subpart, like a browser
// decoding the bytes before the URL API sees them.
TEST(parse, reads_ill_formed_utf8_as_replacement_characters) {
    struct row {
        std::string in;
        std::string path;
    };
    const row rows[] = {
        {"http://x/\xFF", "/%EF%BF%BD"},
        {"http://x/\xE2\x82", "/%EF%BF%BD"},  // truncated sequence: one U+FFFD
        {"http://x/\xE2\x82z", "/%EF%BF%BDz"},
        {"http://x/\xC0\xAF", "/%EF%BF%BD%EF%BF%BD"},                            // overlong form
        {"http://x/\xED\xA0\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},               // encoded surrogate
        {"http://x/\xF4\x90\x80\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // above U+10FFFF
        {"http://x/\xC3\xA9\x80", "/%C3%A9%EF%BF%BD"},
    };
    for (const row& r : rows) {
        const auto url = parse(r.in);
        ASSERT_TRUE(url) << r.in;
        EXPECT_EQ(url->path, r.path);
    }
}

TEST(parse, ill_formed_utf8_in_each_component) {
    const auto url = parse("sc://\xFF@\xFE/\xFD?\xFC#\xFB");
    ASSERT_TRUE(url);
    EXPECT_EQ(vesk::url::href(*url), "sc://%EF%BF%BD@%EF%BF%BD/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    // A tab between the bytes of a sequence does not join them: the bytes are decoded first.
    const auto split = parse("http://x/\xE2\t\x82\xAC");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->path, "/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    // A special URL's host must be a valid domain: U+FFFD never is, nor bytes that decode to it.
    EXPECT_FALSE(parse("http://\xFF.example/"));
    EXPECT_FALSE(parse("http://%FF.example/"));
    EXPECT_FALSE(parse("http://a%C3/"));
    EXPECT_FALSE(parse("\xFFhttp://x/"));
}

TEST(parse, handles_very_long_input) {
    const std::string segment(1 << 20, 'a');
    const auto long_path = parse("https://example.com/" + segment + "?" + segment + "#" + segment);
    ASSERT_TRUE(long_path);
    EXPECT_EQ(long_path->path.size(), segment.size() + 1);

    std::string dots = "https://example.com/a";
    for (int i = 0; i < 100000; ++i)
        dots += "/./b/..";
    dots += "/../../c";
    const auto resolved = parse(dots);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, "/c");

    // No length limit on labels or names (VerifyDnsLength is off).
    const std::string label(100000, 'x');
    const auto long_host = parse("https://" + label + ".example/");
    ASSERT_TRUE(long_host);
    EXPECT_EQ(*long_host->host, label + ".example");

    const auto long_port = parse("https://example.com:" + std::string(100000, '0') + "443/");
    ASSERT_TRUE(long_port);
    EXPECT_FALSE(long_port->port);

    const auto many_ats = parse("https://" + std::string(100000, '@') + "example.com/");
    ASSERT_TRUE(many_ats);
    EXPECT_EQ(*many_ats->host, "example.com");
    EXPECT_EQ(many_ats->username.size(), 3 * (100000 - 1));

    EXPECT_FALSE(parse("https://" + std::string(100000, '9') + "/"));
    EXPECT_FALSE(parse("https://[" + std::string(100000, ':') + "]/"));
}

TEST(parse, long_non_ascii_host) {
    const auto repeat = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    const auto url = parse("https://" + repeat("\xC3\xBC", 1000) + ".example/");  // ü, far beyond 63
    // ICU gives up on a label it cannot Punycode-encode in one go: a clear failure, not a crash.
    const auto huge = parse("https://" + repeat("\xC3\xBC", 100000) + ".example/");
    EXPECT_FALSE(huge);
    if (!vesk::url::idna_available()) {
        // Windows without icu.dll (Wine): non-ASCII hosts cannot be converted, so they fail to parse.
        EXPECT_FALSE(url);
        return;
    }
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->host->starts_with("xn--"));
    EXPECT_TRUE(url->host->ends_with(".example"));
}

TEST(domain_to_ascii, ascii_is_lower_cased_and_checked) {
    EXPECT_EQ(vesk::url::domain_to_ascii("ExAmPle.COM"), "example.com");
    EXPECT_FALSE(vesk::url::domain_to_ascii(""));
    EXPECT_FALSE(vesk::url::domain_to_ascii("a b"));
    EXPECT_FALSE(vesk::url::domain_to_ascii("a%41"));
    EXPECT_FALSE(vesk::url::domain_to_ascii(std::string_view("a\0b", 3)));
    EXPECT_FALSE(vesk::url::domain_to_ascii("\xFF"));
}

// An ASCII host is never run through UTS #46, with or without ICU: Punycode labels that do not decode, or
// decode to something UTS #46 rejects, stay as written (lower-cased), as the engines load them.
TEST(domain_to_ascii, ascii_punycode_is_kept_as_written) {
    const std::pair<const char*, const char*> cases[] = {
        {"XN--ZCA.example", "xn--zca.example"},          // valid Punycode
        {"XN--A.example", "xn--a.example"},              // does not decode
        {"xn--", "xn--"},                                // empty Punycode
        {"xn--1ug.example", "xn--1ug.example"},          // decodes to a lone joiner
        {"a.b.c.XN--pokxncvks", "a.b.c.xn--pokxncvks"},  // decodes to code points UTS #46 disallows
    };
    for (const auto& [domain, expected] : cases) {
        SCOPED_TRACE(domain);
        EXPECT_EQ(vesk::url::domain_to_ascii(domain), expected);
    }
    const auto foreign = parse("https://XN--A.elsewhere.example/pay");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->host, "xn--a.elsewhere.example");
}

TEST(domain_to_ascii, non_ascii_goes_through_uts46) {
    if (!vesk::url::idna_available()) {
        // Windows without icu.dll (Wine): the conversion is unavailable and reports failure.
        EXPECT_FALSE(vesk::url::domain_to_ascii("fa\xC3\x9F.de"));
        return;
    }
    EXPECT_EQ(vesk::url::domain_to_ascii("fa\xC3\x9F.de"), "xn--fa-hia.de");
    // A Punycode label beside non-ASCII ones is checked with the rest: "xn--a" decodes to nothing valid.
    EXPECT_FALSE(vesk::url::domain_to_ascii("\xC3\xBC.xn--a"));                            // ü.xn--a
    EXPECT_EQ(vesk::url::domain_to_ascii("\xEF\xBD\x81\xEF\xBC\x8E\xEF\xBD\x82"), "a.b");  // ａ．ｂ
    EXPECT_FALSE(vesk::url::domain_to_ascii("\xC2\xAD"));  // soft hyphen only: empty result
    EXPECT_FALSE(
        vesk::url::domain_to_ascii("a\xEF\xBC\x8F"
                                   "b"));  // ／ maps to a forbidden "/"
}

#ifndef _WIN32
TEST(idna, is_available_on_linux) {
    EXPECT_TRUE(vesk::url::idna_available());
}
#endif

}  // namespace
