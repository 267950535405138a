/*
 * Decompresses one complete Brotli stream in a single library call into a buffer sized to the
 * expected output, then turns the decoder's outcome and the leftover input and output counts into
 * either the bytes or an error message.
 */
#include "pages/brotli_stream.h"

#include <brotli/decode.h>

#include <memory>

namespace vesk::pages {

result<std::string> decompress_exactly(std::span<const std::uint8_t> stream, std::size_t expected_size) {
    // The unique_ptr destroys the decoder on every return path, error paths included.
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return error{"brotli: out of memory"};

    std::string out(expected_size, '\0');
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t available_out = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    // The output buffer has exactly the expected size, so a longer stream stops with NEEDS_MORE_OUTPUT.
    const BrotliDecoderResult outcome = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                      &available_out, &next_out, nullptr);
    switch (outcome) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // SUCCESS alone is not enough: leftover input means trailing bytes, and unused output
            // space means fewer bytes than expected.
            if (available_in != 0) return error{"brotli: bytes after the end of the stream"};
            if (available_out != 0) return error{"brotli: stream shorter than expected"};
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return error{"brotli: truncated stream"};
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            return error{"brotli: stream longer than expected"};
        case BROTLI_DECODER_RESULT_ERROR:
            break;
    }
    // Reached from the ERROR case and from any outcome the switch does not list; the text comes
    // from the decoder's own error code.
    return error{std::string("brotli: ") +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
}

}  // namespace vesk::pages
