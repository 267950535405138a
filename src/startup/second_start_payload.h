// The text a second start sends to the running instance: its working directory and its arguments. UTF-8,
// cwd + "|" + the arguments joined by "|" + one zero byte. A "|" inside a piece is not escaped, so the
// receiver splits it there too; the running instance ignores both anyway.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct second_start {
    std::string cwd;
    std::vector<std::string> args;
};

// The payload including its terminating zero byte (so its size() is the byte count to send).
std::string encode_second_start_payload(std::string_view cwd, std::span<const std::string> args);

// Reads the text up to the first zero byte, never beyond `bytes` (a payload without its zero byte ends at the
// byte count the sender gave), replaces invalid UTF-8 with U+FFFD, and splits at every "|": the first piece
// is the working directory, the rest in order are the arguments.
second_start decode_second_start_payload(std::string_view bytes);

}  // namespace vesk
