// Parses any bytes, alone and against a few bases, then checks that the serialisation is stable: parsing the
// href again gives the same href. Anything else (a crash, a sanitizer report) is a finding too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_round_trip(const std::optional<vesk::url::url_record>& url) {
    if (!url) return;
    const std::string first = vesk::url::href(*url);
    const auto again = vesk::url::parse(first);
    if (!again || vesk::url::href(*again) != first) std::abort();
    // The getters must not trip over any record the parser makes.
    (void)vesk::url::origin(*url);
    (void)vesk::url::host(*url);
    (void)vesk::url::search(*url);
    (void)vesk::url::hash(*url);
}

const vesk::url::url_record& base(std::string_view text) {
    // Built once; the bases themselves are fixed and valid.
    static const auto special = vesk::url::parse("https://user:pw@example.com:8080/a/b/c?q#f");
    static const auto file = vesk::url::parse("file:///C:/dir/file?q");
    static const auto other = vesk::url::parse("sc://host/a/b");
    static const auto opaque = vesk::url::parse("mailto:someone@example.com");
    if (text == "file") return *file;
    if (text == "other") return *other;
    if (text == "opaque") return *opaque;
    return *special;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_round_trip(vesk::url::parse(input));
    for (const char* name : {"special", "file", "other", "opaque"}) {
        check_round_trip(vesk::url::parse(input, &base(name)));
    }
    (void)vesk::url::form_urlencode(input);
    (void)vesk::url::domain_to_ascii(input);
    return 0;
}
