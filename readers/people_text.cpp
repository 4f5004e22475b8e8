/*
 * Turns arbitrary bytes into printable ASCII for lines of output. escape_byte() settles the form
 * of one byte, which put_escaped() sends to a stream and escaped() gathers in a string. The
 * writers of places, keywords and warnings go through put_escaped(), so a line end inside a name
 * cannot split the line.
 */
#include "readers/people_text.h"

#include <cstring>

namespace {

// The byte as put_escaped() puts it, into `shown`: how many bytes.
std::size_t escape_byte(unsigned char byte, char shown[4]) {
    // A backslash passes as it is, so the result is for reading, not for decoding.
    if (byte >= 0x20 && byte < 0x7F) {
        shown[0] = static_cast<char>(byte);
        return 1;
    }
    shown[0] = '\\';
    shown[1] = 'x';
    // High half first: byte E9h gives 'E' (14), then '9'.
    shown[2] = "0123456789ABCDEF"[byte >> 4];
    shown[3] = "0123456789ABCDEF"[byte & 15];
    return 4;
}

} // namespace

void put_escaped(TextStream& out, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text_put_byte(out, byte);
            continue;
        }
        char shown[4];
        // The call gets only the address of `shown`, which escape_byte() has filled before the
        // call begins.
        text_put_bytes(out, shown, escape_byte(byte, shown));
    }
}

std::string escaped(const std::string& bytes) {
    std::string shown;
    for (char byte : bytes) {
        char piece[4];
        shown.append(piece, escape_byte(static_cast<unsigned char>(byte), piece));
    }
    return shown;
}

void put_place(TextStream& out, const char* name, std::int64_t line, std::int64_t column) {
    put_escaped(out, name, std::strlen(name));
    text_put_byte(out, ':');
    text_put_decimal(out, line);
    text_put_byte(out, ':');
    text_put_decimal(out, column);
    text_put_string(out, ": ");
}

void put_keyword(TextStream& out, const char* keyword) {
    if (keyword[0] == '\0') {
        text_put_string(out, "\"\"");
        return;
    }
    put_escaped(out, keyword, std::strlen(keyword));
}

void put_warning_line(TextStream& out, const char* name, std::int64_t line, std::int64_t column, const char* words,
                      std::size_t length, const char* kind) {
    put_place(out, name, line, column);
    text_put_string(out, "warning: ");
    put_escaped(out, words, length);
    if (kind != nullptr) {
        text_put_string(out, " [");
        // Unlike the words, the kind is not escaped, so it must be printable already.
        text_put_string(out, kind);
        text_put_byte(out, ']');
    }
    text_put_byte(out, '\n');
}
