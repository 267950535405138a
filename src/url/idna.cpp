#include "url/idna.h"

#include <array>
#include <climits>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/uidna.h>
#endif

namespace vesk::url::detail {
namespace {

#ifdef _WIN32
// The system's icu.dll exports ICU's C API under its plain names. There is no import library or header for it
// in this tool chain, so the few declarations needed are written out here, with the values of ICU's public
// API (the Linux build checks them against ICU's own header).
struct UIDNA;
using UErrorCode = int;
struct UIDNAInfo {
    std::int16_t size;
    std::uint8_t isTransitionalDifferent;
    std::uint8_t reservedB3;
    std::uint32_t errors;
    std::int32_t reservedI2;
    std::int32_t reservedI3;
};
constexpr UErrorCode U_ZERO_ERROR = 0;
constexpr UErrorCode U_BUFFER_OVERFLOW_ERROR = 15;
constexpr bool U_FAILURE(UErrorCode code) {
    return code > U_ZERO_ERROR;
}
constexpr std::uint32_t UIDNA_CHECK_BIDI = 4;
constexpr std::uint32_t UIDNA_CHECK_CONTEXTJ = 8;
constexpr std::uint32_t UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10;
constexpr std::uint32_t UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20;
constexpr std::uint32_t UIDNA_ERROR_EMPTY_LABEL = 1;
constexpr std::uint32_t UIDNA_ERROR_LABEL_TOO_LONG = 2;
constexpr std::uint32_t UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4;
constexpr std::uint32_t UIDNA_ERROR_LEADING_HYPHEN = 8;
constexpr std::uint32_t UIDNA_ERROR_TRAILING_HYPHEN = 0x10;
constexpr std::uint32_t UIDNA_ERROR_HYPHEN_3_4 = 0x20;
#else
static_assert(sizeof(UIDNAInfo) == 16);
static_assert(U_BUFFER_OVERFLOW_ERROR == 15);
static_assert(UIDNA_CHECK_BIDI == 4 && UIDNA_CHECK_CONTEXTJ == 8);
static_assert(UIDNA_NONTRANSITIONAL_TO_ASCII == 0x10 && UIDNA_NONTRANSITIONAL_TO_UNICODE == 0x20);
static_assert(UIDNA_ERROR_EMPTY_LABEL == 1 && UIDNA_ERROR_LABEL_TOO_LONG == 2 &&
              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG == 4 && UIDNA_ERROR_LEADING_HYPHEN == 8 &&
              UIDNA_ERROR_TRAILING_HYPHEN == 0x10 && UIDNA_ERROR_HYPHEN_3_4 == 0x20);
#endif

using open_fn = UIDNA* (*)(std::uint32_t options, UErrorCode* error);
using convert_fn = std::int32_t (*)(const UIDNA* idna, const char* name, std::int32_t length, char* dest,
                                    std::int32_t capacity, UIDNAInfo* info, UErrorCode* error);

struct icu_idna {
    const UIDNA* idna = nullptr;
    convert_fn to_ascii = nullptr;
    convert_fn to_unicode = nullptr;
};

#ifdef _WIN32
template <typename F>
F find_function(HMODULE module, const char* name) {
    // FARPROC to the real signature; the detour through void(*)() is the cast GCC accepts between function
    // pointer types.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
#endif

icu_idna load_icu() {
    icu_idna api;
    open_fn open = nullptr;
#ifdef _WIN32
    // Only the copy in System32: a DLL of that name next to the program or in the current folder is never
    // picked up.
    HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return api;
    open = find_function<open_fn>(module, "uidna_openUTS46");
    api.to_ascii = find_function<convert_fn>(module, "uidna_nameToASCII_UTF8");
    api.to_unicode = find_function<convert_fn>(module, "uidna_nameToUnicodeUTF8");
    if (open == nullptr || api.to_ascii == nullptr || api.to_unicode == nullptr) return {};
#else
    open = &uidna_openUTS46;
    api.to_ascii = &uidna_nameToASCII_UTF8;
    api.to_unicode = &uidna_nameToUnicodeUTF8;
#endif
    UErrorCode error = U_ZERO_ERROR;
    // Not transitional, bidi and joiner rules checked, no STD3 rules; hyphen and length errors are
    // reported by ICU and ignored below.
    const UIDNA* idna = open(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                 UIDNA_NONTRANSITIONAL_TO_UNICODE,
                             &error);
    if (U_FAILURE(error) || idna == nullptr) return {};
    // The instance is immutable and shared by every thread for the life of the process.
    api.idna = idna;
    return api;
}

const icu_idna& icu() {
    static const icu_idna api = load_icu();
    return api;
}

UIDNAInfo fresh_info() {
    UIDNAInfo info{};
    info.size = static_cast<std::int16_t>(sizeof(UIDNAInfo));
    return info;
}

// Runs one conversion into out; false on an ICU failure (not on recorded IDNA errors, which land in *errors).
bool convert(convert_fn fn, std::string_view in, std::string& out, std::uint32_t* errors) {
    const icu_idna& api = icu();
    std::array<char, 256> stack_buffer;
    UIDNAInfo info = fresh_info();
    UErrorCode error = U_ZERO_ERROR;
    const auto length = static_cast<std::int32_t>(in.size());
    std::int32_t written = fn(api.idna, in.data(), length, stack_buffer.data(),
                              static_cast<std::int32_t>(stack_buffer.size()), &info, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && written > 0) {
        out.resize(static_cast<std::size_t>(written));
        info = fresh_info();
        error = U_ZERO_ERROR;
        written = fn(api.idna, in.data(), length, out.data(), written, &info, &error);
    } else if (!U_FAILURE(error) && written >= 0) {
        out.assign(stack_buffer.data(), static_cast<std::size_t>(written));
    }
    if (U_FAILURE(error) || written < 0) return false;
    out.resize(static_cast<std::size_t>(written));
    *errors = info.errors;
    return true;
}

// With CheckHyphens false a label may still not begin with "xn--" once it has been decoded. ICU reports such
// a label only as a hyphen-3-4 error, which is otherwise allowed, so the decoded form is looked at.
bool has_decoded_ace_prefix(std::string_view utf8_domain) {
    std::string unicode;
    std::uint32_t errors = 0;
    if (!convert(icu().to_unicode, utf8_domain, unicode, &errors)) return true;
    std::size_t start = 0;
    while (start <= unicode.size()) {
        std::size_t end = unicode.find('.', start);
        if (end == std::string::npos) end = unicode.size();
        const std::string_view label = std::string_view(unicode).substr(start, end - start);
        if (label.size() >= 4 && label.substr(0, 4) == "xn--") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool icu_idna_available() {
    return icu().idna != nullptr;
}

std::optional<std::string> icu_to_ascii(std::string_view utf8_domain) {
    if (!icu_idna_available() || utf8_domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    std::string ascii;
    std::uint32_t errors = 0;
    if (!convert(icu().to_ascii, utf8_domain, ascii, &errors)) return std::nullopt;
    // VerifyDnsLength and CheckHyphens are off: those errors do not count.
    constexpr std::uint32_t allowed = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((errors & ~allowed) != 0) return std::nullopt;
    if ((errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && has_decoded_ace_prefix(utf8_domain)) return std::nullopt;
    for (const char c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    return ascii;
}

}  // namespace vesk::url::detail
