#include "readers/shell_word.h"

#include <cstdio>
#include <cstring>

#include "platform/printer.h"
#include "platform/utf8.h"

namespace {

bool plain_in_a_shell(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           std::strchr("_./+-:=@%,", byte) != nullptr;
}

// The length of the character that begins at `bytes` when it is valid
// UTF-8 and no control (tab and LF included, and the bidirectional ones),
// else 0. On a terminal that takes bytes 80h to 9Fh as controls, no
// character that holds one is shown either.
std::size_t showable_character(const unsigned char* bytes, std::size_t length, bool raw_c1) {
    if (bytes[0] < 0x20 || bytes[0] == 0x7F) return 0; // not even a tab or an LF, in a word to paste
    if (bytes[0] < 0x80) return 1;
    std::size_t n = utf8_valid_length(bytes, length);
    if (n == 0) return 0;
    bool c1_control = bytes[0] == 0xC2 && bytes[1] <= 0x9F;
    if (c1_control || utf8_is_bidi_control(bytes, n)) return 0;
    for (std::size_t k = 1; raw_c1 && k < n; ++k)
        if (bytes[k] <= 0x9F) return 0;
    return n;
}

void put_hex_escape(TextStream& stream, const char* form, unsigned value) {
    char escape[12];
    int length = std::snprintf(escape, sizeof escape, form, value);
    text_put_bytes(stream, escape, static_cast<std::size_t>(length));
}

} // namespace

void text_put_shell_word(TextStream& stream, const char* word, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    bool raw_c1 = stream.interactive && terminal_takes_raw_c1();
    bool plain = length > 0;
    bool showable = true;
    for (std::size_t i = 0; i < length; ++i) {
        plain = plain && plain_in_a_shell(bytes[i]);
        std::size_t n = showable_character(bytes + i, length - i, raw_c1);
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
        std::size_t n = showable_character(bytes + i, length - i, raw_c1);
        // A shell reads \uNNNN as the character in a UTF-8 locale only.
        if (n == 0 && i + 3 <= length && utf8_is_bidi_control(bytes + i, 3) && !terminal_takes_raw_c1()) {
            // E2 80 AE is U+202E: four hex digits of the low bits.
            put_hex_escape(stream, "\\u%04X", 0x2000U | (bytes[i + 1] & 0x3FU) << 6 | (bytes[i + 2] & 0x3FU));
            i += 3;
            continue;
        }
        if (n == 0) {
            put_hex_escape(stream, "\\x%02X", bytes[i]);
            ++i;
            continue;
        }
        if (n == 1 && (bytes[i] == '\'' || bytes[i] == '\\')) text_put_byte(stream, '\\');
        text_put_bytes(stream, word + i, n);
        i += n;
    }
    text_put_byte(stream, '\'');
}
