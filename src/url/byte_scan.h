// Finding the next byte the parser has to look at: sixteen bytes at a time with SSE2 (every x86-64 has it),
// one at a time elsewhere. A byte is "interesting" when it is one of the listed characters, below the given
// bound, or (when high is set) above U+007E: DEL and every byte of a non-ASCII character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::url::detail {

template <unsigned char below, bool high, char... listed>
constexpr bool is_interesting(unsigned char b) {
    return b < below || (high && b > 0x7E) || ((b == static_cast<unsigned char>(listed)) || ...);
}

#if defined(__SSE2__)
// A mask with bit k set when byte k of v is interesting.
template <unsigned char below, bool high, char... listed>
[[gnu::always_inline]] inline int interesting_mask(__m128i v) {
    // Unsigned "b < below" as a signed comparison of both sides with the top bit flipped.
    const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i hit = _mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(below ^ 0x80)));
    if constexpr (high) {
        hit = _mm_or_si128(hit, _mm_cmplt_epi8(v, _mm_setzero_si128()));  // 0x80 and above
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    }
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(listed)))), ...);
    return _mm_movemask_epi8(hit);
}
#endif

// Offset of the first interesting byte at or after from, or bytes.size().
template <unsigned char below, bool high, char... listed>
std::size_t find_interesting(std::string_view bytes, std::size_t from) {
    const std::size_t n = bytes.size();
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        const int mask = interesting_mask<below, high, listed...>(v);
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    if (i == n) return n;
    unsigned mask = 0;
    if (n >= 16) {
        // The last sixteen bytes of the input, of which those before i were looked at already.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n - 16));
        mask = static_cast<unsigned>(interesting_mask<below, high, listed...>(v)) >> (i - (n - 16));
    } else {
        // A short input goes through one padded block; the padding is masked off.
        alignas(16) char tail[16] = {};
        std::memcpy(tail, bytes.data() + i, n - i);
        mask = static_cast<unsigned>(interesting_mask<below, high, listed...>(
                   _mm_load_si128(reinterpret_cast<const __m128i*>(tail)))) &
               ((1U << (n - i)) - 1U);
    }
    return mask != 0 ? i + static_cast<std::size_t>(std::countr_zero(mask)) : n;
#else
    while (i < n && !is_interesting<below, high, listed...>(static_cast<unsigned char>(bytes[i]))) {
        ++i;
    }
    return i;
#endif
}

}  // namespace vesk::url::detail
