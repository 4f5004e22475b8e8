// Text from files and names on its way to a person: the one path that the
// bytes of a message file, of an index and of a file name take to standard
// output or standard error, in three steps:
//
//   1. decode: with a character set named, iconv converts to UTF-8, keeping
//      a character or a shift state that a buffer boundary splits;
//   2. line ends: where the printer is asked to, CR LF shows as LF;
//   3. on a terminal only, the filter: valid UTF-8 shows as itself; C0
//      bytes other than tab and LF, DEL, the C1 controls (U+0080 to U+009F)
//      and every byte that is not part of a valid UTF-8 sequence show as
//      '?'. Where the locale's character set is not UTF-8, the bytes 80h to
//      9Fh are that terminal's controls and show as '?' as well.
//
// Off a terminal the bytes pass as steps 1 and 2 leave them, so redirected
// output holds exactly what the files hold.
#pragma once

#include <cstddef>

#include "platform/text_stream.h"

constexpr std::size_t PRINTER_BLOCK_SIZE = 4096;

struct Printer;

// Step 3 for one output format: how a byte below 80h, a complete UTF-8
// character (in the printer's `sequence`) and a byte that is no part of
// one are written. One writer per format, chosen once for a printer.
struct TextWriter {
    void (*ascii)(Printer& printer, unsigned char byte);
    void (*character)(Printer& printer);
    void (*invalid)(Printer& printer, unsigned char byte);
    bool filters;    // false: the bytes pass as steps 1 and 2 leave them
    bool plain_runs; // runs of printable ASCII, tab and LF are copied at once
};

// The bytes as they are, for a file or a pipe; the terminal filter; a
// page (HTML); the contents of a JSON string.
extern const TextWriter PLAIN_TEXT;
extern const TextWriter TERMINAL_TEXT;
extern const TextWriter PAGE_TEXT;
extern const TextWriter JSON_TEXT;

struct Printer {
    TextStream* out = nullptr;
    void* converter = nullptr;              // iconv's descriptor, or null to pass bytes as they are
    const TextWriter* writer = &PLAIN_TEXT; // step 3
    bool lf_line_ends = false;              // CR LF shows as LF
    bool raw_c1_controls = false;           // the terminal's: bytes 80h to 9Fh are controls where it shows
    bool ascii_page = false;                // the page's, for such a terminal: every other character as &#xN;
    bool name_field = false;                // a name or a keyword: bidirectional controls are not shown
    bool dos_glyphs = false;                // a DOS code page: its control bytes are the glyphs a PC shows
    bool saw_invalid = false;               // the filter met bytes that are not UTF-8
    bool pending_cr = false;                // a CR whose LF may come with the next bytes
    unsigned char held[8] = {};             // input that ends inside a character, for the next bytes
    std::size_t held_length = 0;
    // Input waiting for the converter, which always takes it in whole
    // blocks counted from the start of the field, so that where the
    // caller's buffers end never changes what it makes of the bytes.
    unsigned char block[PRINTER_BLOCK_SIZE] = {};
    std::size_t block_length = 0;
    unsigned char sequence[4] = {}; // a UTF-8 sequence that the filter has begun
    std::size_t sequence_length = 0;
    std::size_t sequence_needed = 0; // its bytes still to come
    unsigned char next_low = 0x80;   // the range its next byte must lie in
    unsigned char next_high = 0xBF;
};

// Whether the printer writes the contents of a JSON string.
inline bool printer_writes_json(const Printer& printer) { return printer.writer == &JSON_TEXT; }

// Sets the printer up for `out`, converting from `charset` when it is not
// null, and filtering when `out` is a terminal. False, with errno set, when
// iconv does not know the set. From a DOS code page (CP437, CP850, CP852,
// CP857, CP860, CP861, CP862, CP863, CP865, CP866, CP869), the bytes 01h to
// 1Fh but tab, LF and CR, and 7Fh, are the glyphs a PC's text screen shows
// for them (U+263A for 01h, U+2191 for 18h, U+2302 for 7Fh), everywhere:
// help files draw arrows and symbols with them.
bool printer_open(Printer& printer, TextStream& out, const char* charset, bool lf_line_ends);

// Sets the printer up for `out` with no conversion, as for a file name.
void printer_open_plain(Printer& printer, TextStream& out);

// Makes the printer write for a terminal, whatever `out` is: the filter,
// with bytes 80h to 9Fh shown as '?' where the locale's set is not UTF-8.
void printer_set_terminal(Printer& printer);

// Makes the printer write text for an HTML page, whatever `out` is: the
// filter of a terminal, with U+FFFD for what cannot be shown, and & < > " '
// as character references, so that no byte becomes markup. On a terminal
// that takes bytes 80h to 9Fh as controls, every character that is not
// ASCII is written as a numeric reference (&#x11B;): the same document,
// in bytes such a terminal shows as they are.
void printer_set_html(Printer& printer);

// Makes the printer write the contents of a JSON string, whatever `out`
// is, in ASCII alone: " and \ escaped, controls as \n, \t, \r or \u00XX,
// every other character as \uXXXX (a surrogate pair past U+FFFF), and each
// byte that is not part of valid UTF-8 as the lone surrogate \uDCXX, XX
// the byte, so that any bytes survive (as Python's surrogateescape).
void printer_set_json(Printer& printer);

// Prints bytes, in as many calls as the caller likes: the output is the
// same as for all of them at once.
void printer_put(Printer& printer, const unsigned char* bytes, std::size_t length);

// Ends a field: prints what the printer still holds (a CR, the start of a
// character that no more bytes will complete) and starts afresh.
void printer_finish(Printer& printer);

// Prints one field whole: its bytes, then printer_finish().
void printer_put_field(Printer& printer, const char* bytes, std::size_t length);

// Prints one field whole that names something (a keyword, a file name):
// as printer_put_field(), but where the filter is on, the bidirectional
// controls (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which
// make a name read otherwise than it is, show as what cannot be shown.
// Text keeps them: right-to-left help needs them.
void printer_put_name(Printer& printer, const char* bytes, std::size_t length);

// Ends the last field and releases the converter.
void printer_close(Printer& printer);

// Puts one field of bytes that come from outside (a keyword, a file name,
// a reason that quotes one), unconverted, through the terminal filter.
void text_put_untrusted(TextStream& stream, const char* bytes, std::size_t length);

// Whether a terminal here takes the bytes 80h to 9Fh as controls: true
// unless the locale's character set (LC_CTYPE) is UTF-8. The locale is read
// once, and only to decide this.
bool terminal_takes_raw_c1();
