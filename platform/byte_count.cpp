#include "byte_count.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::int64_t count_byte(const unsigned char* bytes, std::size_t length, unsigned char value) {
    std::int64_t total = 0;
#if defined(__SSE2__)
    // Sixteen byte-wide counters, each taking one from every matching
    // byte (the comparison gives 0xFF, that is -1), are summed before any
    // of them can pass 255.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const __m128i zero = _mm_setzero_si128();
    while (length >= 16) {
        std::size_t blocks = std::min<std::size_t>(length / 16, 255);
        __m128i counters = zero;
        for (std::size_t b = 0; b < blocks; ++b) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, wanted));
            bytes += 16;
        }
        __m128i sums = _mm_sad_epu8(counters, zero);
        total += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        length -= blocks * 16;
    }
#endif
    for (; length > 0; --length) total += *bytes++ == value ? 1 : 0;
    return total;
}
