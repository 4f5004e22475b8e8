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

#if KWNDX_X86
// The next start in [from, last] whose bytes at the two anchors' places
// are theirs, in either case, 32 starts a step; the starts near the end,
// where 32 bytes past the later anchor cannot be loaded, one by one.
__attribute__((target("avx2"))) long long pair_avx2(const WordFinder& f, const unsigned char* bytes, std::size_t length,
                                                    std::size_t from, std::size_t last) {
    const __m256i a_lower = _mm256_set1_epi8(static_cast<char>(f.anchor_lower));
    const __m256i a_upper = _mm256_set1_epi8(static_cast<char>(f.anchor_upper));
    const __m256i b_lower = _mm256_set1_epi8(static_cast<char>(f.second_lower));
    const __m256i b_upper = _mm256_set1_epi8(static_cast<char>(f.second_upper));
    const std::size_t later = std::max(f.anchor, f.second);
    std::size_t start = from;
    // 64 starts a step while no candidate comes: the two halves' loads
    // and compares overlap.
    for (; start + 32 <= last && start + later + 64 <= length; start += 64) {
        const unsigned char* at = bytes + start;
        __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + f.anchor));
        __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + f.second));
        __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 + f.anchor));
        __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 + f.second));
        __m256i h0 = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x0, a_lower), _mm256_cmpeq_epi8(x0, a_upper)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(y0, b_lower), _mm256_cmpeq_epi8(y0, b_upper)));
        __m256i h1 = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x1, a_lower), _mm256_cmpeq_epi8(x1, a_upper)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(y1, b_lower), _mm256_cmpeq_epi8(y1, b_upper)));
        if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1)) == 0) break;
    }
    for (; start <= last && start + later + 32 <= length; start += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + start + f.anchor));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + start + f.second));
        __m256i hx = _mm256_or_si256(_mm256_cmpeq_epi8(x, a_lower), _mm256_cmpeq_epi8(x, a_upper));
        __m256i hy = _mm256_or_si256(_mm256_cmpeq_epi8(y, b_lower), _mm256_cmpeq_epi8(y, b_upper));
        auto both = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hx, hy)));
        if (both == 0) continue;
        std::size_t at = start + static_cast<std::size_t>(__builtin_ctz(both));
        return at <= last ? static_cast<long long>(at) : -1;
    }
    auto holds = [&](std::size_t i, unsigned char low, unsigned char up) { return bytes[i] == low || bytes[i] == up; };
    for (; start <= last; ++start) {
        if (holds(start + f.anchor, f.anchor_lower, f.anchor_upper) &&
            holds(start + f.second, f.second_lower, f.second_upper))
            return static_cast<long long>(start);
    }
    return -1;
}
#endif

bool pairs_here() {
#if KWNDX_X86
    return processor_has_avx2();
#else
    return false;
#endif
}

// Chosen at load time: whether the pair's prefilter can run here.
const bool PAIRS = pairs_here();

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
    // The second rarest, at another index; of equals, the farthest from
    // the first, whose bytes depend least on each other.
    finder.paired = PAIRS && length >= 2;
    if (!finder.paired) return;
    finder.second = finder.anchor == 0 ? 1 : 0;
    auto distance = [&](std::size_t i) { return i > finder.anchor ? i - finder.anchor : finder.anchor - i; };
    for (std::size_t i = 0; i < length; ++i) {
        if (i == finder.anchor) continue;
        int common = commonness(static_cast<unsigned char>(finder.word[i]));
        int best = commonness(static_cast<unsigned char>(finder.word[finder.second]));
        if (common < best || (common == best && distance(i) > distance(finder.second))) finder.second = i;
    }
    finder.second_lower = static_cast<unsigned char>(finder.word[finder.second]);
    finder.second_upper = upper(finder.second_lower);
}

namespace {

// The next start at or after `from`, no later than `last`, that the
// prefilter lets through, or -1.
long long next_candidate(const WordFinder& finder, const unsigned char* bytes, std::size_t length, std::size_t from,
                         std::size_t last) {
#if KWNDX_X86
    if (finder.paired) return pair_avx2(finder, bytes, length, from, last);
#endif
    AnchorSearch search = finder.anchor_lower == finder.anchor_upper ? anchor_memchr : two_cases;
    long long hit = search(finder, bytes, from + finder.anchor, last + finder.anchor + 1);
    return hit < 0 ? -1 : hit - static_cast<long long>(finder.anchor);
}

} // namespace

long long word_finder_next(const WordFinder& finder, const unsigned char* bytes, std::size_t length, std::size_t from) {
    const std::size_t size = finder.word.size();
    if (size == 0 || length < size || from > length - size) return -1;
    // The starts a match can have: [from, last].
    std::size_t start = from;
    const std::size_t last = length - size;
    // The bytes compared for candidates that were no match: past a few
    // times the bytes passed over, the rest of the line (a match lies
    // within one) is searched in linear time instead.
    std::size_t compared = 0;
    std::size_t since = from;
    bool lines = finder.word.find('\n') == std::string::npos;
    while (start <= last) {
        long long hit = next_candidate(finder, bytes, length, start, last);
        if (hit < 0) return -1;
        auto candidate = static_cast<std::size_t>(hit);
        std::size_t matched = folded_match(bytes + candidate, finder.word);
        if (matched == size) return static_cast<long long>(candidate);
        start = candidate + 1;
        compared += matched + 1;
        if (compared <= 4 * (start - since) + 4 * size) continue;
        const void* lf = lines ? std::memchr(bytes + candidate, '\n', length - candidate) : nullptr;
        std::size_t stop =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) : length;
        long long found = linear_next(finder, bytes, candidate, stop);
        if (found >= 0 || stop == length) return found;
        start = stop + 1;
        since = stop + 1;
        compared = 0;
    }
    return -1;
}
