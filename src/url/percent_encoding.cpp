#include "url/percent_encoding.h"

#include "url/url.h"

namespace vesk::url {
namespace detail {

void append_percent_encoded_byte(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', digits[b >> 4], digits[b & 0xF]};
    out.append(encoded, 3);
}

void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!in_set(b, set)) continue;
        out.append(bytes.substr(run_start, i - run_start));
        append_percent_encoded_byte(out, b);
        run_start = i + 1;
    }
    out.append(bytes.substr(run_start));
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_hex_digit(bytes[i + 1]) &&
            is_hex_digit(bytes[i + 2])) {
            out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace detail

std::string form_urlencode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!detail::in_set(b, detail::form_urlencoded_set)) continue;
        out.append(bytes.substr(run_start, i - run_start));
        if (b == ' ') {
            out += '+';
        } else {
            detail::append_percent_encoded_byte(out, b);
        }
        run_start = i + 1;
    }
    out.append(bytes.substr(run_start));
    return out;
}

}  // namespace vesk::url
