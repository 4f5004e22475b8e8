#include "platform/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sys/mman.h>

#include "platform/dos_glyphs.h"
#include "platform/printer_plain_run.h"
#include "platform/text_conversion.h"
#include "platform/utf8.h"

namespace {

constexpr unsigned char SHOWN_INSTEAD = '?';

// ---- The filter's walk over UTF-8, the same for every writer.

// Step 3: prints a UTF-8 sequence that is complete.
void emit_sequence(Printer& p) {
    p.writer->character(p);
    p.sequence_length = 0;
}

// A sequence that breaks off: none of its bytes is part of a character.
void drop_sequence(Printer& p) {
    if (p.sequence_length > 0) p.saw_invalid = true;
    for (std::size_t i = 0; i < p.sequence_length; ++i) p.writer->invalid(p, p.sequence[i]);
    p.sequence_length = 0;
}

// Begins a sequence at a lead byte, with the range that its second byte
// must lie in so that no overlong form and no surrogate gets through.
bool begin_sequence(Printer& p, unsigned char lead) {
    if (!utf8_lead(lead, p.sequence_needed, p.next_low, p.next_high)) return false;
    p.sequence[0] = lead;
    p.sequence_length = 1;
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
        p.writer->ascii(p, byte);
        return;
    }
    if (begin_sequence(p, byte)) return;
    p.saw_invalid = true;
    p.writer->invalid(p, byte);
}

void pass_byte(Printer& p, unsigned char byte) {
    if (p.writer->filters) {
        filter_byte(p, byte);
    } else {
        text_put_byte(*p.out, byte);
    }
}

// Step 2, then step 3.
void emit(Printer& p, const unsigned char* bytes, std::size_t length) {
    if (!p.writer->filters && !p.lf_line_ends) {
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
            pass_byte(p, '\n');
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

// Converted text on its way to steps 2 and 3: where the set is a DOS code
// page, its control bytes (which iconv makes C0 controls) become glyphs.
void emit_converted(Printer& p, const unsigned char* bytes, std::size_t length) {
    if (!p.dos_glyphs) {
        emit(p, bytes, length);
        return;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char byte = bytes[i];
        const char* glyph = dos_glyph(byte);
        if (glyph == nullptr) continue;
        emit(p, bytes + run, i - run);
        emit(p, reinterpret_cast<const unsigned char*>(glyph), std::strlen(glyph));
        run = i + 1;
    }
    emit(p, bytes + run, length - run);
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
        emit_converted(p, reinterpret_cast<unsigned char*>(output), sizeof output - out_left);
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
    emit_converted(p, reinterpret_cast<unsigned char*>(output), sizeof output - out_left);
}

} // namespace

namespace {

bool locale_takes_raw_c1() {
    // The user's locale, read without making it the program's own.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) user = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    bool utf8 = user != static_cast<locale_t>(nullptr) && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    if (user != static_cast<locale_t>(nullptr)) freelocale(user);
    return !utf8;
}

bool raw_c1_answer = false;
pthread_once_t raw_c1_found = PTHREAD_ONCE_INIT;

void find_raw_c1() { raw_c1_answer = locale_takes_raw_c1(); }

} // namespace

bool terminal_takes_raw_c1() {
    // Found once, by the first thread to ask: the others wait for it.
    // pthread_once() rather than a function's static, whose guard in the
    // C++ runtime linked into the library the thread checker cannot see.
    pthread_once(&raw_c1_found, find_raw_c1);
    return raw_c1_answer;
}

bool printer_open(Printer& printer, TextStream& out, const char* charset, bool lf_line_ends) {
    printer_open_plain(printer, out);
    printer.lf_line_ends = lf_line_ends;
    if (charset == nullptr) return true;
    iconv_t converter = open_iconv("UTF-8", charset);
    if (iconv_failed(converter)) return false;
    printer.converter = converter;
    printer.dos_glyphs = is_dos_code_page(charset);
    return true;
}

void printer_open_plain(Printer& printer, TextStream& out) {
    printer = Printer{};
    printer.out = &out;
    if (out.interactive) printer_set_terminal(printer);
}

void printer_set_terminal(Printer& printer) {
    printer.writer = &TERMINAL_TEXT;
    printer.ascii_page = false;
    printer.raw_c1_controls = terminal_takes_raw_c1();
}

void printer_set_json(Printer& printer) {
    printer.writer = &JSON_TEXT;
    printer.ascii_page = false;
    printer.raw_c1_controls = false;
}

void printer_set_html(Printer& printer) {
    printer.writer = &PAGE_TEXT;
    printer.ascii_page = printer.out->interactive && terminal_takes_raw_c1();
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

void printer_put_name(Printer& printer, const char* bytes, std::size_t length) {
    printer.name_field = true;
    printer_put_field(printer, bytes, length);
    printer.name_field = false;
}

void text_put_untrusted(TextStream& stream, const char* bytes, std::size_t length) {
    if (!stream.interactive) {
        text_put_bytes(stream, bytes, length);
        return;
    }
    Printer printer;
    printer_open_plain(printer, stream);
    printer_put_name(printer, bytes, length);
}
