/*
 * Encodes a later start's working directory and arguments as one bar-separated, zero-terminated
 * text, and decodes it on the receiving side. Decoding cuts at the zero byte, repairs the UTF-8,
 * then splits. A bar is a single ASCII byte and never sits inside a multi-byte sequence, so
 * repairing before splitting cannot add or remove a bar.
 */
#include "startup/second_start_payload.h"

#include <cstdint>
#include <utility>

namespace vesk {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Copies valid UTF-8 and replaces each maximal ill-formed subpart with U+FFFD, the practice the Unicode
// Standard recommends (and the Encoding Standard's decoder follows).
std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t needed = 0;
        std::uint8_t lower = 0x80, upper = 0xBF;  // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;  // no overlong forms
            if (lead == 0xED) upper = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;  // no overlong forms
            if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        } else {
            // Stray continuation bytes and the lead bytes C0, C1 and F5 to FF start no valid
            // sequence, so each such byte becomes its own replacement.
            out.append(replacement_character);
            ++i;
            continue;
        }
        std::size_t length = 1;
        // Stops at the first byte outside its position's range or at the end of the text. For
        // example, E2 82 followed by "A" stops at "A" with length 2: the two bytes become one
        // replacement and "A" is then copied.
        while (length <= needed && i + length < text.size()) {
            const auto byte = static_cast<std::uint8_t>(text[i + length]);
            const std::uint8_t low = length == 1 ? lower : 0x80;
            const std::uint8_t high = length == 1 ? upper : 0xBF;
            if (byte < low || byte > high) break;
            ++length;
        }
        if (length == needed + 1) {
            out.append(text.substr(i, length));
        } else {
            out.append(replacement_character);
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string encode_second_start_payload(std::string_view cwd, std::span<const std::string> args) {
    std::string payload(cwd);
    payload.push_back('|');
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) payload.push_back('|');
        payload.append(args[i]);
    }
    // With no arguments the payload is cwd, a bar and the zero byte, which the decoder reads back
    // as one empty argument.
    payload.push_back('\0');
    return payload;
}

second_start decode_second_start_payload(std::string_view bytes) {
    // Without a zero byte find returns npos, and the whole buffer is used.
    const std::string text = repair_utf8(bytes.substr(0, bytes.find('\0')));
    second_start start;
    std::size_t begin = 0;
    bool first = true;
    while (true) {
        const std::size_t bar = text.find('|', begin);
        std::string piece = text.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
        if (first) {
            start.cwd = std::move(piece);
            first = false;
        } else {
            start.args.push_back(std::move(piece));
        }
        // A text with no bar at all gives only a working directory and no arguments.
        if (bar == std::string::npos) return start;
        begin = bar + 1;
    }
}

}  // namespace vesk
