/*
 * Tries the one-letter drive rule, then the local-only prefix, then each table row in order.
 * Matching is exact bytes, so the scheme must already be lower case.
 */
#include "windows/never_opened_schemes.h"

namespace vesk {

std::optional<std::string_view> never_opened_reason(std::string_view scheme) {
    if (scheme.size() == 1) return "a drive letter: the address is a path that would be opened or run";
    if (scheme.starts_with(local_only_scheme_prefix))
        return "its application declares it never to be started from web content";
    for (const never_opened_scheme& row : never_opened_schemes) {
        if (row.scheme == scheme) return row.reason;
    }
    return std::nullopt;
}

}  // namespace vesk
