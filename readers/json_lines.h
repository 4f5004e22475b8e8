// JSON Lines, for editors and CI: one object to a line, field by field.
// Strings are written by a printer set for JSON (see printer_set_json), so
// that any bytes survive and the output is ASCII.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/printer.h"
#include "platform/text_stream.h"

struct JsonLine {
    TextStream* out = nullptr;
    bool first = true;
    bool first_item = true; // of the array being written
};

// Begins an object on `out`.
void json_begin(JsonLine& line, TextStream& out);

// A string field of bytes as they are (a name, a keyword).
void json_bytes(JsonLine& line, const char* key, const char* bytes, std::size_t length);
void json_string(JsonLine& line, const char* key, const char* text);

// A string field of text through `printer` (set for JSON), which converts
// it from the help's character set.
void json_printed(JsonLine& line, const char* key, Printer& printer, const char* bytes, std::size_t length);

void json_number(JsonLine& line, const char* key, std::int64_t value);
void json_boolean(JsonLine& line, const char* key, bool value);

// A string field whose contents the caller prints in between, through a
// printer set for JSON.
void json_begin_string(JsonLine& line, const char* key);
void json_end_string(JsonLine& line);

// An array field of strings, each printed through `printer` (set for
// JSON) between the two.
void json_begin_array(JsonLine& line, const char* key);
void json_printed_item(JsonLine& line, Printer& printer, const char* bytes, std::size_t length);
void json_end_array(JsonLine& line);

// Ends the object and its line.
void json_end(JsonLine& line);
