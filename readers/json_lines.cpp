/*
 * Writes JSON objects, one to a line, as the calls come, so the fields stand in call order. A
 * JsonLine carries the stream and whether a comma is due; json_begin() must come first, since it
 * sets both, and json_end() last.
 */
#include "readers/json_lines.h"

#include <cstring>

namespace {

// The key goes out unescaped, so it must hold no quote, backslash or control byte. Numbers 1 and 2
// under a and b give {"a":1,"b":2}: only the first field skips the comma.
void begin_field(JsonLine& line, const char* key) {
    if (!line.first) text_put_byte(*line.out, ',');
    line.first = false;
    text_put_byte(*line.out, '"');
    text_put_string(*line.out, key);
    text_put_string(*line.out, "\":");
}

} // namespace

void json_begin(JsonLine& line, TextStream& out) {
    line.out = &out;
    line.first = true;
    text_put_byte(out, '{');
}

void json_begin_string(JsonLine& line, const char* key) {
    begin_field(line, key);
    text_put_byte(*line.out, '"');
}

void json_end_string(JsonLine& line) { text_put_byte(*line.out, '"'); }

// The quotes go to the line's stream but the contents through `printer`, which must therefore
// write to that same stream.
void json_printed(JsonLine& line, const char* key, Printer& printer, const char* bytes, std::size_t length) {
    json_begin_string(line, key);
    printer_put_field(printer, bytes, length);
    json_end_string(line);
}

void json_bytes(JsonLine& line, const char* key, const char* bytes, std::size_t length) {
    Printer plain;
    printer_open_plain(plain, *line.out);
    printer_set_json(plain);
    json_printed(line, key, plain, bytes, length);
}

void json_string(JsonLine& line, const char* key, const char* text) { json_bytes(line, key, text, std::strlen(text)); }

void json_number(JsonLine& line, const char* key, std::int64_t value) {
    begin_field(line, key);
    text_put_decimal(*line.out, value);
}

void json_boolean(JsonLine& line, const char* key, bool value) {
    begin_field(line, key);
    text_put_string(*line.out, value ? "true" : "false");
}

void json_begin_array(JsonLine& line, const char* key) {
    begin_field(line, key);
    text_put_byte(*line.out, '[');
    // One flag serves every array of the line, so it is set anew here, and arrays cannot nest.
    line.first_item = true;
}

void json_printed_item(JsonLine& line, Printer& printer, const char* bytes, std::size_t length) {
    if (!line.first_item) text_put_byte(*line.out, ',');
    line.first_item = false;
    text_put_byte(*line.out, '"');
    printer_put_field(printer, bytes, length);
    text_put_byte(*line.out, '"');
}

void json_end_array(JsonLine& line) { text_put_byte(*line.out, ']'); }

void json_end(JsonLine& line) { text_put_string(*line.out, "}\n"); }
