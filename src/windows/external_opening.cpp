#include "windows/external_opening.h"

namespace vesk {

bool is_externally_opened(std::string_view scheme) {
    for (const std::string_view opened : externally_opened_schemes) {
        if (scheme == opened) return true;
    }
    return false;
}

void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized) {
    if (!is_externally_opened(address.scheme)) return;
    (void)opener.open(serialized);
}

}  // namespace vesk
