// The fast path of the output path: long runs of bytes that every setting
// passes as they are, found and copied many bytes a step.
#include "platform/printer_plain_run.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_count.h"

namespace {

// Bytes that every setting passes as they are, where no character and no
// CR is pending: printable ASCII but the five that markup uses, tab, LF.
constexpr bool PLAIN[256] = {
    false, false, false, false, false, false, false, false, false, true,  true,  false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    true,  true,  false, true,  true,  true,  false, false, true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  false, true,  false, true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  false,
};

#if defined(__SSE2__)
// How many of the 16 bytes in `v`, from the first, are plain.
std::size_t plain_in_16(__m128i v) {
    auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Printable ASCII is 20h to 7Eh; as signed bytes, 80h to FFh are below.
    __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    __m128i markup =
        _mm_or_si128(_mm_or_si128(is('&'), is('<')), _mm_or_si128(_mm_or_si128(is('>'), is('"')), is('\'')));
    __m128i plain = _mm_andnot_si128(markup, _mm_or_si128(printable, _mm_or_si128(is('\n'), is('\t'))));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
    return mask == 0xFFFF ? 16 : static_cast<std::size_t>(__builtin_ctz(~mask));
}
#endif

#if defined(__x86_64__)
// The bytes of the 32 in `v` that pass as they are (printable ASCII but
// markup, tab and LF).
__attribute__((target("avx2"))) std::uint32_t plain_in_32(__m256i v) {
    __m256i printable =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v));
    __m256i markup = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'))),
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('>')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))),
            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\''))));
    __m256i spaces =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_andnot_si256(markup, _mm256_or_si256(printable, spaces))));
}

// Where CR LF shows as LF: 32 bytes a step that hold one CR LF at most
// and are otherwise plain, as lines of text are, without a branch on
// where the line ends. The bytes before the CR are stored, then those
// after it over the rest; a step with no CR stores the next 32 bytes past
// its own, which the next step stores over. The step reads 65 bytes and
// writes 64 at most.
__attribute__((target("avx2,bmi"))) std::size_t put_lines_avx2(TextStream& out, const unsigned char* bytes,
                                                               std::size_t length) {
    std::size_t n = 0;
    // The stream's count in a register: the stores into its buffer could
    // otherwise be its own, and it would be read again after each.
    std::size_t used = out.used;
    while (length - n >= 65) {
        if (TEXT_STREAM_BUFFER_SIZE - used < 65) {
            out.used = used;
            text_flush(out);
            used = out.used;
        }
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n));
        __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n + 1));
        auto cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
        auto lf_after =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(after, _mm256_set1_epi8('\n'))));
        std::uint32_t line_end = cr & lf_after;
        if ((plain_in_32(v) | line_end) != 0xFFFFFFFFU || (line_end & (line_end - 1)) != 0) break;
        unsigned char* to = out.buffer + used;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
        std::uint32_t at = _tzcnt_u32(line_end); // 32 where there is none
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n + at + 1)));
        used += 32 - (line_end != 0 ? 1 : 0);
        n += 32;
    }
    out.used = used;
    return n;
}

// The same 32 bytes a step, where the processor has AVX2: how far the run
// goes, and whether it ended at a byte that is not plain.
__attribute__((target("avx2"))) std::size_t
put_plain_avx2(const Printer& p, TextStream& out, const unsigned char* bytes, std::size_t length, bool& ended) {
    std::size_t n = 0;
    while (length - n >= 32) {
        if (p.lf_line_ends) {
            n += put_lines_avx2(out, bytes + n, length - n);
            if (length - n < 32) break;
        }
        if (TEXT_STREAM_BUFFER_SIZE - out.used < 33) text_flush(out);
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.buffer + out.used), v);
        std::uint32_t mask = plain_in_32(v);
        std::size_t count = mask == 0xFFFFFFFFU ? 32 : static_cast<std::size_t>(__builtin_ctz(~mask));
        out.used += count;
        n += count;
        if (count == 32) continue;
        if (!p.lf_line_ends || n + 1 >= length || bytes[n] != '\r' || bytes[n + 1] != '\n') {
            ended = true;
            return n;
        }
        out.buffer[out.used++] = '\n';
        n += 2;
    }
    ended = false;
    return n;
}
#endif

} // namespace

// Into a stream that stores bytes as they come, sixteen bytes a step (32
// with AVX2) go straight into its buffer, found and copied at once.

std::size_t put_plain_run(Printer& p, const unsigned char* bytes, std::size_t length) {
    // A JSON string escapes tab and LF, and a backslash.
    if (p.sequence_length > 0 || p.pending_cr || !p.writer->plain_runs) return 0;
    TextStream& out = *p.out;
    std::size_t n = 0;
#if defined(__x86_64__)
    if (!out.text_mode && processor_has_avx2()) {
        bool ended = false;
        n = put_plain_avx2(p, out, bytes, length, ended);
        if (ended) return n;
    }
#endif
#if defined(__SSE2__)
    while (!out.text_mode && length - n >= 16) {
        if (TEXT_STREAM_BUFFER_SIZE - out.used < 17) text_flush(out);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
        // All sixteen are stored; only the plain ones are counted in.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.buffer + out.used), v);
        std::size_t plain = plain_in_16(v);
        out.used += plain;
        n += plain;
        if (plain == 16) continue;
        // A CR LF that shows as LF is the LF alone, and the run goes on.
        if (!p.lf_line_ends || n + 1 >= length || bytes[n] != '\r' || bytes[n + 1] != '\n') return n;
        out.buffer[out.used++] = '\n';
        n += 2;
    }
#endif
    std::size_t start = n;
    while (n < length && PLAIN[bytes[n]]) ++n;
    text_put_bytes(out, reinterpret_cast<const char*>(bytes + start), n - start);
    return n;
}
