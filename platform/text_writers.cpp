// The printer's step 3, one writer per output format: the bytes as they
// are, the terminal filter, a page's escaping, a JSON string's contents.
#include <cstdint>
#include <cstdio>

#include "platform/printer.h"
#include "platform/utf8.h"

namespace {

constexpr unsigned char SHOWN_INSTEAD = '?';
constexpr char REPLACEMENT_CHARACTER[] = "\xEF\xBF\xBD"; // U+FFFD, what a page shows instead

bool is_c0_control(unsigned char byte) { return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F; }

// A character as a page's numeric reference, in ASCII.
void put_reference(Printer& p, std::uint32_t code_point) {
    char reference[16];
    int length = std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code_point));
    text_put_bytes(*p.out, reference, static_cast<std::size_t>(length));
}

void put_json_unit(Printer& p, unsigned value) {
    char escape[16];
    int length = std::snprintf(escape, sizeof escape, "\\u%04X", value);
    text_put_bytes(*p.out, escape, static_cast<std::size_t>(length));
}

// A character in a JSON string, in ASCII.
void put_json_character(Printer& p, std::uint32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) {
        if (code_point == '"' || code_point == '\\') text_put_byte(*p.out, '\\');
        text_put_byte(*p.out, static_cast<unsigned char>(code_point));
        return;
    }
    const char* named = code_point == '\n' ? "\\n" : code_point == '\t' ? "\\t" : code_point == '\r' ? "\\r" : nullptr;
    if (named != nullptr) {
        text_put_string(*p.out, named);
    } else if (code_point > 0xFFFF) {
        put_json_unit(p, 0xD800 + ((code_point - 0x10000) >> 10));
        put_json_unit(p, 0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
        put_json_unit(p, code_point);
    }
}

// A byte that is not part of valid UTF-8, kept as the lone surrogate U+DCXX.
void put_json_byte(Printer& p, unsigned char byte) { put_json_unit(p, 0xDC00U + byte); }

// What stands for a byte or a character that cannot be shown.
void put_replacement(Printer& p) {
    if (p.ascii_page) {
        put_reference(p, 0xFFFD);
    } else if (p.writer == &PAGE_TEXT) {
        text_put_bytes(*p.out, REPLACEMENT_CHARACTER, sizeof REPLACEMENT_CHARACTER - 1);
    } else {
        text_put_byte(*p.out, SHOWN_INSTEAD);
    }
}

// The character that a complete sequence encodes: the lead byte's value
// bits, then six from each byte after it.
std::uint32_t sequence_code_point(const Printer& p) {
    std::uint32_t code_point = p.sequence[0] & (0x7F >> p.sequence_length);
    for (std::size_t i = 1; i < p.sequence_length; ++i) code_point = code_point << 6 | (p.sequence[i] & 0x3F);
    return code_point;
}

// A character that is never shown as itself: a C1 control (U+0080 to
// U+009F, C2 80 to C2 9F), and in a name the bidirectional controls.
bool hidden_character(const Printer& p) {
    bool c1_control = p.sequence_length == 2 && p.sequence[0] == 0xC2 && p.sequence[1] <= 0x9F;
    return c1_control || (p.name_field && utf8_is_bidi_control(p.sequence, p.sequence_length));
}

// ---- The terminal: what cannot be shown shows as '?'.

void terminal_ascii(Printer& p, unsigned char byte) {
    if (is_c0_control(byte)) {
        put_replacement(p);
    } else {
        text_put_byte(*p.out, byte);
    }
}

void terminal_character(Printer& p) {
    if (hidden_character(p)) {
        put_replacement(p);
        return;
    }
    for (std::size_t i = 0; i < p.sequence_length; ++i) {
        unsigned char byte = p.sequence[i];
        text_put_byte(*p.out, p.raw_c1_controls && byte >= 0x80 && byte <= 0x9F ? SHOWN_INSTEAD : byte);
    }
}

void shown_instead(Printer& p, unsigned char) { put_replacement(p); }

// ---- A page: U+FFFD for what cannot be shown, markup escaped.

void page_ascii(Printer& p, unsigned char byte) {
    switch (byte) {
    case '&': text_put_string(*p.out, "&amp;"); return;
    case '<': text_put_string(*p.out, "&lt;"); return;
    case '>': text_put_string(*p.out, "&gt;"); return;
    case '"': text_put_string(*p.out, "&quot;"); return;
    case '\'': text_put_string(*p.out, "&#39;"); return;
    default: break;
    }
    if (is_c0_control(byte)) {
        put_replacement(p);
    } else {
        text_put_byte(*p.out, byte);
    }
}

void page_character(Printer& p) {
    if (hidden_character(p)) {
        put_replacement(p);
    } else if (p.ascii_page) {
        put_reference(p, sequence_code_point(p));
    } else {
        text_put_bytes(*p.out, reinterpret_cast<const char*>(p.sequence), p.sequence_length);
    }
}

// ---- A JSON string: ASCII alone, any bytes kept.

void json_ascii(Printer& p, unsigned char byte) { put_json_character(p, byte); }

void json_character(Printer& p) { put_json_character(p, sequence_code_point(p)); }

void json_invalid(Printer& p, unsigned char byte) { put_json_byte(p, byte); }

} // namespace

const TextWriter PLAIN_TEXT{terminal_ascii, terminal_character, shown_instead, false, true};
const TextWriter TERMINAL_TEXT{terminal_ascii, terminal_character, shown_instead, true, true};
const TextWriter PAGE_TEXT{page_ascii, page_character, shown_instead, true, true};
const TextWriter JSON_TEXT{json_ascii, json_character, json_invalid, true, false};
