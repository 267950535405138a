#include "windows/external_opening.h"

namespace vesk {

void open_externally(shell::external_opener& opener, const url::url_record& address,
                     std::string_view serialized) {
    if (address.scheme == "file") return;
    (void)opener.open(serialized);
}

}  // namespace vesk
