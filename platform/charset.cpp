/*
 * Carries text to a TextStream in stages: printer_put() settles CR LF pairs and, on a terminal,
 * control bytes; convert() turns the result into UTF-8 if a converter is set; emit() writes it.
 * What a call cannot settle yet, a CR or the start of a character, stays in the Printer, so the
 * pieces of one text must go through the same Printer in order. printer_close() comes last and
 * finishes the text itself.
 */
#include "charset.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <unistd.h>

namespace {

bool is_control(unsigned char byte) { return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F; }

// Writes converted text. On a terminal the C1 controls, U+0080 to U+009F
// (C2 80 to C2 9F in UTF-8), show as '?' like the C0 ones.
void emit(Printer& p, const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // iconv writes whole characters, so C2 and its second byte arrive together: C2 85 becomes
        // one '?'.
        if (p.terminal && p.converter != nullptr && bytes[i] == 0xC2 && i + 1 < length && bytes[i + 1] >= 0x80 &&
            bytes[i + 1] <= 0x9F) {
            text_put_byte(*p.out, '?');
            ++i;
            continue;
        }
        text_put_byte(*p.out, bytes[i]);
    }
}

// Converts `length` bytes, which have had their line ends and control
// bytes dealt with. An incomplete character at the end is held back for
// the next bytes; a byte that is not valid in the set shows as '?'.
void convert(Printer& p, const unsigned char* bytes, std::size_t length, bool last) {
    if (p.converter == nullptr) {
        emit(p, bytes, length);
        return;
    }
    unsigned char input[sizeof p.held + 4096];
    std::size_t from = 0;
    // The body runs once even for a length of 0, so that printer_finish() can empty `held` without
    // new input.
    do {
        std::size_t n = p.held_length;
        std::memcpy(input, p.held, n);
        p.held_length = 0;
        std::size_t take = std::min(length - from, sizeof input - n);
        if (take > 0) std::memcpy(input + n, bytes + from, take);
        from += take;
        n += take;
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
            if (error == E2BIG) continue;
            // With UTF-8 input, E2 82 at the end waits in `held` until an AC in the next call
            // completes the euro sign.
            if (error == EINVAL && !last && in_left < sizeof p.held) {
                std::memcpy(p.held, in, in_left);
                p.held_length = in_left;
                break;
            }
            text_put_byte(*p.out, '?');
            ++in;
            --in_left;
        }
    } while (from < length);
}

} // namespace

bool printer_open(Printer& printer, TextStream& out, const char* charset) {
    // This overwrites a descriptor still in the printer without releasing it, so a printer in use
    // needs printer_close() first.
    printer = Printer{};
    printer.out = &out;
    printer.terminal = isatty(out.fd) == 1;
    if (charset == nullptr) return true;
    iconv_t converter = iconv_open("UTF-8", charset);
    // iconv_open() reports failure as (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) return false; // NOLINT(performance-no-int-to-ptr)
    printer.converter = converter;
    return true;
}

void printer_put(Printer& printer, const unsigned char* bytes, std::size_t length) {
    unsigned char plain[4096 + 2];
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char byte = bytes[i];
        // The byte after a CR decides its fate, even in a later call: "a\r" then "\nb" prints
        // "a\nb", but "a\rb" keeps its CR, shown as '?' on a terminal.
        if (printer.pending_cr) {
            printer.pending_cr = false;
            if (byte != '\n') plain[n++] = printer.terminal ? '?' : '\r';
        }
        if (byte == '\r') {
            printer.pending_cr = true;
            continue;
        }
        plain[n++] = printer.terminal && is_control(byte) ? '?' : byte;
        if (n >= sizeof plain - 2) {
            convert(printer, plain, n, false);
            n = 0;
        }
    }
    convert(printer, plain, n, false);
}

void printer_finish(Printer& printer) {
    if (printer.pending_cr) {
        unsigned char cr = printer.terminal ? '?' : '\r';
        printer.pending_cr = false;
        // The CR was read after the held bytes, so it must follow them into the converter.
        convert(printer, &cr, 1, false);
    }
    convert(printer, nullptr, 0, true);
}

void printer_close(Printer& printer) {
    printer_finish(printer);
    if (printer.converter != nullptr) iconv_close(static_cast<iconv_t>(printer.converter));
    printer.converter = nullptr;
}
