#include "printer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_count.h"

namespace {

constexpr unsigned char SHOWN_INSTEAD = '?';
constexpr char REPLACEMENT_CHARACTER[] = "\xEF\xBF\xBD"; // U+FFFD, what a page shows instead

bool is_c0_control(unsigned char byte) { return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F; }

// What stands for a byte or a character that cannot be shown.
void put_replacement(Printer& p) {
    if (p.html) {
        text_put_bytes(*p.out, REPLACEMENT_CHARACTER, sizeof REPLACEMENT_CHARACTER - 1);
    } else {
        text_put_byte(*p.out, SHOWN_INSTEAD);
    }
}

// An ASCII byte that can be shown: on a page, the five that markup gives a
// meaning to are written as references.
void put_shown_ascii(Printer& p, unsigned char byte) {
    if (p.html) {
        switch (byte) {
        case '&': text_put_string(*p.out, "&amp;"); return;
        case '<': text_put_string(*p.out, "&lt;"); return;
        case '>': text_put_string(*p.out, "&gt;"); return;
        case '"': text_put_string(*p.out, "&quot;"); return;
        case '\'': text_put_string(*p.out, "&#39;"); return;
        default: break;
        }
    }
    text_put_byte(*p.out, byte);
}

// Step 3, the filter: prints a UTF-8 sequence that is complete.
void emit_sequence(Printer& p) {
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    if (p.sequence_length == 2 && p.sequence[0] == 0xC2 && p.sequence[1] <= 0x9F) {
        put_replacement(p);
    } else {
        for (std::size_t i = 0; i < p.sequence_length; ++i) {
            unsigned char byte = p.sequence[i];
            text_put_byte(*p.out, p.raw_c1_controls && byte >= 0x80 && byte <= 0x9F ? SHOWN_INSTEAD : byte);
        }
    }
    p.sequence_length = 0;
}

// A sequence that breaks off: none of its bytes is part of a character.
void drop_sequence(Printer& p) {
    for (std::size_t i = 0; i < p.sequence_length; ++i) put_replacement(p);
    p.sequence_length = 0;
}

// Begins a sequence at a lead byte, with the range that its second byte
// must lie in so that no overlong form and no surrogate gets through.
bool begin_sequence(Printer& p, unsigned char lead) {
    std::size_t needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    p.sequence[0] = lead;
    p.sequence_length = 1;
    p.sequence_needed = needed;
    p.next_low = low;
    p.next_high = high;
    return true;
}

void filter_byte(Printer& p, unsigned char byte) {
    if (p.sequence_length > 0) {
        if (byte >= p.next_low && byte <= p.next_high) {
            p.sequence[p.sequence_length++] = byte;
            p.next_low = 0x80;
            p.next_high = 0xBF;
            if (--p.sequence_needed == 0) emit_sequence(p);
            return;
        }
        drop_sequence(p); // and the byte starts afresh
    }
    if (byte < 0x80) {
        if (is_c0_control(byte)) {
            put_replacement(p);
        } else {
            put_shown_ascii(p, byte);
        }
        return;
    }
    if (!begin_sequence(p, byte)) put_replacement(p);
}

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
// The same 32 bytes a step, where the processor has AVX2: how far the run
// goes, and whether it ended at a byte that is not plain.
__attribute__((target("avx2"))) std::size_t
put_plain_avx2(const Printer& p, TextStream& out, const unsigned char* bytes, std::size_t length, bool& ended) {
    std::size_t n = 0;
    while (length - n >= 32) {
        if (TEXT_STREAM_BUFFER_SIZE - out.used < 33) text_flush(out);
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.buffer + out.used), v);
        __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)),
                                             _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v));
        __m256i markup = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'))),
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('>')),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))),
                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\''))));
        __m256i spaces =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')));
        __m256i plain = _mm256_andnot_si256(markup, _mm256_or_si256(printable, spaces));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(plain));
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

// Puts the run of plain bytes at `bytes`, which pass as they are, and
// returns its length: most help is long runs of them. Into a stream that
// stores bytes as they come, sixteen bytes a step (32 with AVX2) go
// straight into its buffer, found and copied at once.
std::size_t put_plain_run(Printer& p, const unsigned char* bytes, std::size_t length) {
    if (p.sequence_length > 0 || p.pending_cr) return 0;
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

void pass_byte(Printer& p, unsigned char byte) {
    if (p.terminal || p.html) {
        filter_byte(p, byte);
    } else {
        text_put_byte(*p.out, byte);
    }
}

// Step 2, then step 3.
void emit(Printer& p, const unsigned char* bytes, std::size_t length) {
    if (!p.terminal && !p.html && !p.lf_line_ends) {
        text_put_bytes(*p.out, reinterpret_cast<const char*>(bytes), length);
        return;
    }
    std::size_t i = 0;
    while (i < length) {
        i += put_plain_run(p, bytes + i, length - i);
        if (i == length) break;
        // The CR LF that ends most lines, where it shows as LF, need not
        // take the long way.
        bool clear = !p.pending_cr && p.sequence_length == 0;
        if (p.lf_line_ends && clear && bytes[i] == '\r' && i + 1 < length && bytes[i + 1] == '\n') {
            text_put_byte(*p.out, '\n');
            i += 2;
            continue;
        }
        unsigned char byte = bytes[i++];
        if (p.lf_line_ends && p.pending_cr) {
            p.pending_cr = false;
            if (byte != '\n') pass_byte(p, '\r');
        }
        if (p.lf_line_ends && byte == '\r') {
            p.pending_cr = true;
        } else {
            pass_byte(p, byte);
        }
    }
}

// Step 1, for one block of the field (the last one when `last` is set):
// an incomplete character at its end is held back for the next block, and
// shows as '?' at the end of the field; a byte that is not valid in the
// set shows as '?'. Every failure of iconv is taken for what it says: some
// converters fail having taken the last byte (a shift with nothing after
// it), and then there is no byte left to step over.
void convert(Printer& p, const unsigned char* bytes, std::size_t length, bool last) {
    unsigned char input[sizeof p.held + PRINTER_BLOCK_SIZE];
    std::size_t n = p.held_length;
    std::memcpy(input, p.held, n);
    p.held_length = 0;
    if (length > 0) std::memcpy(input + n, bytes, length);
    n += length;
    char* in = reinterpret_cast<char*>(input);
    std::size_t in_left = n;
    while (in_left > 0) {
        char output[4 * sizeof input];
        char* out = output;
        std::size_t out_left = sizeof output;
        std::size_t converted = iconv(static_cast<iconv_t>(p.converter), &in, &in_left, &out, &out_left);
        int error = errno;
        emit(p, reinterpret_cast<unsigned char*>(output), sizeof output - out_left);
        if (converted != static_cast<std::size_t>(-1)) break;
        bool made_output = out != output;
        if (error == E2BIG && made_output) continue;
        if (error == EINVAL && !last && in_left < sizeof p.held) {
            std::memcpy(p.held, in, in_left);
            p.held_length = in_left;
            break;
        }
        emit(p, &SHOWN_INSTEAD, 1);
        // Nothing left: the failure was about bytes already taken. An
        // incomplete character at the end of the field is one '?'.
        if (in_left == 0 || (error == EINVAL && last)) break;
        ++in;
        --in_left;
    }
}

// Puts the converter back in its initial shift state, printing what a
// stateful set still owes.
void reset_converter(Printer& p) {
    if (p.converter == nullptr) return;
    char output[64];
    char* out = output;
    std::size_t out_left = sizeof output;
    iconv(static_cast<iconv_t>(p.converter), nullptr, nullptr, &out, &out_left);
    emit(p, reinterpret_cast<unsigned char*>(output), sizeof output - out_left);
}

} // namespace

bool terminal_takes_raw_c1() {
    static int answer = -1;
    if (answer < 0) {
        // The user's locale, read without making it the program's own.
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user == static_cast<locale_t>(nullptr))
            user = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        bool utf8 = user != static_cast<locale_t>(nullptr) && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
        answer = utf8 ? 0 : 1;
        if (user != static_cast<locale_t>(nullptr)) freelocale(user);
    }
    return answer == 1;
}

bool printer_open(Printer& printer, TextStream& out, const char* charset, bool lf_line_ends) {
    printer_open_plain(printer, out);
    printer.lf_line_ends = lf_line_ends;
    if (charset == nullptr) return true;
    iconv_t converter = iconv_open("UTF-8", charset);
    // iconv_open() reports failure as (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) return false; // NOLINT(performance-no-int-to-ptr)
    printer.converter = converter;
    return true;
}

void printer_open_plain(Printer& printer, TextStream& out) {
    printer = Printer{};
    printer.out = &out;
    printer.terminal = out.interactive;
    printer.raw_c1_controls = printer.terminal && terminal_takes_raw_c1();
}

void printer_set_html(Printer& printer) {
    printer.html = true;
    printer.terminal = false;
    printer.raw_c1_controls = false;
}

void printer_put(Printer& printer, const unsigned char* bytes, std::size_t length) {
    if (printer.converter == nullptr) {
        emit(printer, bytes, length);
        return;
    }
    while (length > 0) {
        std::size_t take = std::min(length, PRINTER_BLOCK_SIZE - printer.block_length);
        std::memcpy(printer.block + printer.block_length, bytes, take);
        printer.block_length += take;
        bytes += take;
        length -= take;
        if (printer.block_length < PRINTER_BLOCK_SIZE) break;
        convert(printer, printer.block, printer.block_length, false);
        printer.block_length = 0;
    }
}

void printer_finish(Printer& printer) {
    if (printer.converter != nullptr) {
        convert(printer, printer.block, printer.block_length, true);
        printer.block_length = 0;
        reset_converter(printer);
    }
    if (printer.pending_cr) {
        printer.pending_cr = false;
        pass_byte(printer, '\r');
    }
    drop_sequence(printer);
}

void printer_close(Printer& printer) {
    printer_finish(printer);
    if (printer.converter != nullptr) iconv_close(static_cast<iconv_t>(printer.converter));
    printer.converter = nullptr;
}

void printer_put_field(Printer& printer, const char* bytes, std::size_t length) {
    printer_put(printer, reinterpret_cast<const unsigned char*>(bytes), length);
    printer_finish(printer);
}

void text_put_untrusted(TextStream& stream, const char* bytes, std::size_t length) {
    if (!stream.interactive) {
        text_put_bytes(stream, bytes, length);
        return;
    }
    Printer printer;
    printer_open_plain(printer, stream);
    printer_put_field(printer, bytes, length);
}

namespace {

bool plain_in_a_shell(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           std::strchr("_./+-:=@%,", byte) != nullptr;
}

// The length of the character that begins at `bytes` when it is valid
// UTF-8 and no control (tab and LF included), else 0.
std::size_t showable_character(const unsigned char* bytes, std::size_t length) {
    if (bytes[0] < 0x20 || bytes[0] == 0x7F) return 0; // not even a tab or an LF, in a word to paste
    if (bytes[0] < 0x80) return 1;
    Printer probe;
    if (!begin_sequence(probe, bytes[0])) return 0;
    std::size_t n = 1 + probe.sequence_needed;
    if (n > length || bytes[1] < probe.next_low || bytes[1] > probe.next_high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((bytes[k] & 0xC0) != 0x80) return 0;
    bool c1_control = bytes[0] == 0xC2 && bytes[1] <= 0x9F;
    return c1_control ? 0 : n;
}

} // namespace

void text_put_shell_word(TextStream& stream, const char* word, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    bool plain = length > 0;
    bool showable = true;
    for (std::size_t i = 0; i < length; ++i) {
        plain = plain && plain_in_a_shell(bytes[i]);
        std::size_t n = showable_character(bytes + i, length - i);
        if (n == 0) showable = false;
        if (n > 1) i += n - 1;
    }
    if (plain) {
        text_put_bytes(stream, word, length);
        return;
    }
    if (showable) {
        text_put_byte(stream, '\'');
        for (std::size_t i = 0; i < length; ++i) {
            if (word[i] == '\'') {
                text_put_string(stream, "'\\''");
            } else {
                text_put_byte(stream, bytes[i]);
            }
        }
        text_put_byte(stream, '\'');
        return;
    }
    text_put_string(stream, "$'");
    for (std::size_t i = 0; i < length;) {
        std::size_t n = showable_character(bytes + i, length - i);
        if (n == 0) {
            text_put_string(stream, "\\x");
            text_put_byte(stream, static_cast<unsigned char>("0123456789ABCDEF"[bytes[i] >> 4]));
            text_put_byte(stream, static_cast<unsigned char>("0123456789ABCDEF"[bytes[i] & 15]));
            ++i;
            continue;
        }
        if (n == 1 && (bytes[i] == '\'' || bytes[i] == '\\')) text_put_byte(stream, '\\');
        text_put_bytes(stream, word + i, n);
        i += n;
    }
    text_put_byte(stream, '\'');
}
