#include "platform/word_finder.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_count.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KWNDX_X86 1
#endif

namespace {

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// How common a byte is in help text, higher for more common: blanks and
// the most frequent letters of English first, then the other letters,
// digits and punctuation; bytes past ASCII are the rarest.
int commonness(unsigned char c) {
    static const char BY_FREQUENCY[] = " etaoinsrhldcumfpgwybvkxjqz";
    if (c == '\n' || c == '\r' || c == '\t') return 90;
    const char* at = std::strchr(BY_FREQUENCY, lower(c));
    if (c != 0 && at != nullptr) return 80 - static_cast<int>(at - BY_FREQUENCY);
    if (c >= '0' && c <= '9') return 40;
    if (c < 0x80) return 30;
    return 10;
}

// How many bytes of `word` the bytes match, ignoring ASCII case: all of
// them for a match.
std::size_t folded_match(const unsigned char* bytes, const std::string& word) {
    std::size_t i = 0;
    while (i < word.size() && lower(bytes[i]) == static_cast<unsigned char>(word[i])) ++i;
    return i;
}

// The first match in [from, end) by a search that is linear whatever the
// word and the bytes: the bytes in lower case, and glibc's two-way memmem.
// For the rare text on which the prefilter's candidates keep almost
// matching (a long word of one letter in a long line of it).
long long linear_next(const WordFinder& f, const unsigned char* bytes, std::size_t from, std::size_t end) {
    std::string lowered(reinterpret_cast<const char*>(bytes + from), end - from);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return static_cast<char>(lower(static_cast<unsigned char>(c))); });
    const void* hit = memmem(lowered.data(), lowered.size(), f.word.data(), f.word.size());
    return hit == nullptr ? -1 : static_cast<long long>(from) + (static_cast<const char*>(hit) - lowered.data());
}

// The next offset at or after `from`, below `end`, that holds the anchor.
using AnchorSearch = long long (*)(const WordFinder&, const unsigned char*, std::size_t, std::size_t);

long long anchor_memchr(const WordFinder& f, const unsigned char* bytes, std::size_t from, std::size_t end) {
    const void* hit = std::memchr(bytes + from, f.anchor_lower, end - from);
    return hit == nullptr ? -1 : static_cast<const unsigned char*>(hit) - bytes;
}

long long anchor_plain(const WordFinder& f, const unsigned char* bytes, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i < end; ++i)
        if (bytes[i] == f.anchor_lower || bytes[i] == f.anchor_upper) return static_cast<long long>(i);
    return -1;
}

#if KWNDX_X86
__attribute__((target("avx2"))) long long anchor_avx2(const WordFinder& f, const unsigned char* bytes, std::size_t from,
                                                      std::size_t end) {
    const __m256i a = _mm256_set1_epi8(static_cast<char>(f.anchor_lower));
    const __m256i b = _mm256_set1_epi8(static_cast<char>(f.anchor_upper));
    std::size_t i = from;
    for (; i + 64 <= end; i += 64) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32));
        __m256i hx = _mm256_or_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(x, b));
        __m256i hy = _mm256_or_si256(_mm256_cmpeq_epi8(y, a), _mm256_cmpeq_epi8(y, b));
        auto mx = static_cast<unsigned>(_mm256_movemask_epi8(hx));
        auto my = static_cast<unsigned>(_mm256_movemask_epi8(hy));
        if ((mx | my) == 0) continue;
        std::size_t at = mx != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mx))
                                 : i + 32 + static_cast<std::size_t>(__builtin_ctz(my));
        return static_cast<long long>(at);
    }
    return anchor_plain(f, bytes, i, end);
}

__attribute__((target("sse2"))) long long anchor_sse2(const WordFinder& f, const unsigned char* bytes, std::size_t from,
                                                      std::size_t end) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(f.anchor_lower));
    const __m128i b = _mm_set1_epi8(static_cast<char>(f.anchor_upper));
    std::size_t i = from;
    for (; i + 16 <= end; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b))));
        if (m == 0) continue;
        std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(m));
        return static_cast<long long>(at);
    }
    return anchor_plain(f, bytes, i, end);
}
#endif

AnchorSearch two_case_search() {
#if KWNDX_X86
    return processor_has_avx2() ? anchor_avx2 : anchor_sse2;
#else
    return anchor_plain;
#endif
}

// Chosen at load time, as count_byte()'s counter is.
const AnchorSearch two_cases = two_case_search();

} // namespace

void word_finder_set(WordFinder& finder, const char* word, std::size_t length) {
    finder.word.assign(word, length);
    std::transform(finder.word.begin(), finder.word.end(), finder.word.begin(),
                   [](char c) { return static_cast<char>(lower(static_cast<unsigned char>(c))); });
    finder.anchor = 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (commonness(static_cast<unsigned char>(finder.word[i])) <
            commonness(static_cast<unsigned char>(finder.word[finder.anchor])))
            finder.anchor = i;
    }
    finder.anchor_lower = static_cast<unsigned char>(finder.word[finder.anchor]);
    finder.anchor_upper = upper(finder.anchor_lower);
}

long long word_finder_next(const WordFinder& finder, const unsigned char* bytes, std::size_t length, std::size_t from) {
    const std::size_t size = finder.word.size();
    if (size == 0 || length < size || from > length - size) return -1;
    AnchorSearch search = finder.anchor_lower == finder.anchor_upper ? anchor_memchr : two_cases;
    // The anchor of a match that begins in [from, length - size].
    std::size_t at = from + finder.anchor;
    const std::size_t end = length - size + finder.anchor + 1;
    // The bytes compared for candidates that were no match: past a few
    // times the bytes passed over, the rest of the line (a match lies
    // within one) is searched in linear time instead.
    std::size_t compared = 0;
    std::size_t since = from;
    bool lines = finder.word.find('\n') == std::string::npos;
    while (at < end) {
        long long hit = search(finder, bytes, at, end);
        if (hit < 0) return -1;
        std::size_t start = static_cast<std::size_t>(hit) - finder.anchor;
        std::size_t matched = folded_match(bytes + start, finder.word);
        if (matched == size) return static_cast<long long>(start);
        at = static_cast<std::size_t>(hit) + 1;
        compared += matched + 1;
        if (compared <= 4 * (at - since) + 4 * size) continue;
        const void* lf = lines ? std::memchr(bytes + start, '\n', length - start) : nullptr;
        std::size_t stop =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) : length;
        long long found = linear_next(finder, bytes, start, stop);
        if (found >= 0 || stop == length) return found;
        at = stop + 1 + finder.anchor;
        since = stop + 1;
        compared = 0;
    }
    return -1;
}
