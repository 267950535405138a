/*
 * Tests parse_semantic_version against the semantic versioning grammar, and checks the settings
 * built into the program. Valid rows give the expected numbers plus the pre-release and build
 * text. Invalid rows must return an error that carries a message. The second test pins the
 * identity strings, the version 1.0.0 with empty pre-release and build parts, and the list of
 * bundle icons in order.
 */
#include "startup/builtin_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// The numbers and both strings have defaults, so an invalid row needs only its text and false.
struct version_case {
    std::string text;
    bool valid;
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release = {}, build = {};
};

// Leading zeros are refused in the three numbers and in numeric pre-release identifiers. They are
// allowed in build identifiers and in alphanumeric pre-release ones. Empty identifiers, characters
// other than ASCII letters, digits and hyphen, a second plus sign, and a number above the 64-bit
// maximum are refused.
TEST(semantic_version, follows_the_full_grammar) {
    const std::vector<version_case> cases = {
        {"1.0.0", true, 1, 0, 0},
        {"0.0.0", true, 0, 0, 0},
        {"10.20.30", true, 10, 20, 30},
        {"1.2.3-alpha", true, 1, 2, 3, "alpha"},
        {"1.2.3-alpha.1", true, 1, 2, 3, "alpha.1"},
        {"1.2.3-0.3.7", true, 1, 2, 3, "0.3.7"},
        {"1.2.3-x.7.z.92", true, 1, 2, 3, "x.7.z.92"},
        {"1.2.3-x-y-z.--", true, 1, 2, 3, "x-y-z.--"},
        {"1.2.3-0alpha", true, 1, 2, 3, "0alpha"},  // alphanumeric: a leading zero is fine
        {"1.0.0+20130313144700", true, 1, 0, 0, "", "20130313144700"},
        {"1.0.0-beta+exp.sha.5114f85", true, 1, 0, 0, "beta", "exp.sha.5114f85"},
        {"1.0.0+001", true, 1, 0, 0, "", "001"},  // build identifiers may have leading zeros
        {"1.0.0+build-1.x", true, 1, 0, 0, "", "build-1.x"},
        {"18446744073709551615.0.0", true, 18446744073709551615ull, 0, 0},
        {"", false},
        {"1", false},
        {"1.0", false},
        {"1.0.0.0", false},
        {"01.0.0", false},
        {"1.02.0", false},
        {"1.0.00", false},
        {"v1.0.0", false},
        {" 1.0.0", false},
        {"1.0.0 ", false},
        {"1..0", false},
        {"1.0.0-", false},
        {"1.0.0+", false},
        {"1.0.0-01", false},  // numeric pre-release identifier with a leading zero
        {"1.0.0-alpha..1", false},
        {"1.0.0-alpha_1", false},
        {"1.0.0+build+2", false},
        {"1.0.0-é", false},
        {"18446744073709551616.0.0", false},  // one past 64 bits
        {"-1.0.0", false},
        {"1.-1.0", false},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.text);
        const result<semantic_version> parsed = parse_semantic_version(c.text);
        // ASSERT inside the loop ends the whole test at the first row whose validity is wrong, so
        // later rows go unchecked until it is fixed.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid) {
            // err() is read only on the invalid path, where the result holds an error.
            EXPECT_FALSE(parsed.err().message.empty());
            continue;
        }
        EXPECT_EQ(parsed->major, c.major);
        EXPECT_EQ(parsed->minor, c.minor);
        EXPECT_EQ(parsed->patch, c.patch);
        EXPECT_EQ(parsed->pre_release, c.pre_release);
        EXPECT_EQ(parsed->build, c.build);
    }
}

// build_builtin_settings can fail, and its message is printed if it does.
TEST(builtin_settings, carry_the_identity_and_the_version_as_numbers) {
    const result<builtin_settings> settings = build_builtin_settings();
    ASSERT_TRUE(settings.has_value()) << settings.err().message;
    EXPECT_EQ(settings->product_name, "Kolvarine Vesk");
    EXPECT_EQ(settings->identifier, "cl.kolvarine.vesk");
    EXPECT_EQ(settings->package_name, "kolvarine-desktop");
    EXPECT_EQ(settings->publisher, "Kolvarine Studio SPA");
    EXPECT_EQ(settings->description, "App de escritorio de Kolvarine Vesk y Kolvarine Ordas");
    EXPECT_EQ(settings->version.major, 1u);
    EXPECT_EQ(settings->version.minor, 0u);
    EXPECT_EQ(settings->version.patch, 0u);
    EXPECT_TRUE(settings->version.pre_release.empty());
    EXPECT_TRUE(settings->version.build.empty());
    EXPECT_EQ(settings->bundle_icons,
              (std::vector<std::string>{"icons/vesk/32x32.png", "icons/vesk/128x128.png",
                                        "icons/vesk/128x128@2x.png", "icons/vesk/icon.ico"}));
}

}  // namespace
}  // namespace vesk
