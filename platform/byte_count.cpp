#include "platform/byte_count.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KWNDX_X86 1
#endif

namespace {

std::int64_t count_tail(const unsigned char* bytes, std::size_t length, unsigned char value) {
    std::int64_t total = 0;
    for (; length > 0; --length) total += *bytes++ == value ? 1 : 0;
    return total;
}

#if KWNDX_X86
// Byte-wide counters, each taking one from every matching byte (the
// comparison gives 0xFF, that is -1), are summed before any of them can
// pass 255.

// Sixteen bytes at a time: every x86-64 processor has SSE2.
__attribute__((target("sse2"))) std::int64_t count_sse2(const unsigned char* bytes, std::size_t length,
                                                        unsigned char value) {
    std::int64_t total = 0;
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
    return total + count_tail(bytes, length, value);
}

// Sixty-four bytes a step, in two sets of counters, where the processor
// has AVX2.
__attribute__((target("avx2"))) std::int64_t count_avx2(const unsigned char* bytes, std::size_t length,
                                                        unsigned char value) {
    std::int64_t total = 0;
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i zero = _mm256_setzero_si256();
    while (length >= 64) {
        std::size_t steps = std::min<std::size_t>(length / 64, 255);
        __m256i first = zero;
        __m256i second = zero;
        for (std::size_t s = 0; s < steps; ++s) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
            first = _mm256_sub_epi8(first, _mm256_cmpeq_epi8(a, wanted));
            second = _mm256_sub_epi8(second, _mm256_cmpeq_epi8(b, wanted));
            bytes += 64;
        }
        __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(first, zero), _mm256_sad_epu8(second, zero));
        total += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
                 _mm256_extract_epi64(sums, 3);
        length -= steps * 64;
    }
    return total + count_sse2(bytes, length, value);
}
#endif

using Counter = std::int64_t (*)(const unsigned char*, std::size_t, unsigned char);

// Chosen once, for the processor the program runs on.
Counter best_counter() {
#if KWNDX_X86
    return processor_has_avx2() ? count_avx2 : count_sse2;
#else
    return count_tail;
#endif
}

} // namespace

bool processor_has_avx2() {
#if KWNDX_X86
    static const bool answer = [] {
        __builtin_cpu_init();
        return static_cast<bool>(__builtin_cpu_supports("avx2"));
    }();
    return answer;
#else
    return false;
#endif
}

namespace {

// Chosen when the program or the library is loaded, before any thread can
// ask: no guard on a first call, which threads could race for.
const Counter counter = best_counter();

} // namespace

std::int64_t count_byte(const unsigned char* bytes, std::size_t length, unsigned char value) {
    return counter(bytes, length, value);
}
