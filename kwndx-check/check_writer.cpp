/*
 * Writes records and warnings as text lines or JSON objects, through a table of two functions
 * chosen once in open_check_output. Callers fill output.record and print its words into
 * output.words, then call end_record; the writer puts both out and clears them for the next
 * record. Warnings skip that shared state and go out directly from the library's structure.
 */
#include "kwndx-check/check_writer.h"

#include <cstring>

#include "readers/json_lines.h"
#include "readers/people_text.h"

namespace {

// Restores the defaults that mark a field as absent, such as -1 for the offset. Without it a
// keyword or verdict would leak into the next record.
void clear_record(CheckOutput& output) {
    output.words.used = 0;
    output.record = CheckRecord{};
}

// ---- Lines: "NAME:LINE:COLUMN: KEYWORD: WORDS", as compilers write them.

void line_record(CheckOutput& output) {
    TextStream& out = *output.out;
    const CheckRecord& r = output.record;
    // A verdict has a file but no line, so no place is written; its words name the file
    // themselves.
    if (r.line > 0) put_place(out, r.file.c_str(), r.line, r.column);
    if (r.has_keyword) {
        put_keyword(out, r.keyword.c_str());
        text_put_string(out, ": ");
    }
    // The label is for text alone. JSON carries the severity instead, and also the offset,
    // verdict, strict outcome and keyword count, which a line leaves out.
    text_put_string(out, r.label);
    text_put_bytes(out, reinterpret_cast<const char*>(output.words.buffer), output.words.used);
    text_put_byte(out, '\n');
    clear_record(output);
}

void line_warning(CheckOutput& output, const char* message_file, const kwndx_warned& warning) {
    put_warning_line(*output.out, message_file, warning.line, warning.column, warning.text, std::strlen(warning.text),
                     warning.kind);
}

// ---- JSON Lines: one object a record, where it stands in the file.

void json_record(CheckOutput& output) {
    const CheckRecord& r = output.record;
    JsonLine line;
    json_begin(line, *output.out);
    if (!r.file.empty()) json_bytes(line, "file", r.file.data(), r.file.size());
    if (r.line > 0) json_number(line, "line", r.line);
    if (r.column > 0) json_number(line, "column", r.column);
    // An offset of 0 is the first byte and a count of 0 keywords is a real result, so these two
    // are absent below 0, whereas line and column are absent at 0.
    if (r.offset >= 0) json_number(line, "offset", r.offset);
    json_string(line, "severity", r.severity);
    if (r.verdict != nullptr) json_string(line, "verdict", r.verdict);
    if (r.strict != nullptr) json_string(line, "strict", r.strict);
    if (r.keywords >= 0) json_number(line, "keywords", r.keywords);
    // Tests the flag and not the text, so an empty keyword is still written.
    if (r.has_keyword) json_bytes(line, "keyword", r.keyword.data(), r.keyword.size());
    json_bytes(line, "message", reinterpret_cast<const char*>(output.words.buffer), output.words.used);
    json_end(line);
    clear_record(output);
}

void json_warning(CheckOutput& output, const char* message_file, const kwndx_warned& warning) {
    JsonLine line;
    json_begin(line, *output.out);
    json_string(line, "file", message_file);
    json_number(line, "line", warning.line);
    json_number(line, "column", warning.column);
    json_number(line, "offset", warning.offset);
    json_string(line, "severity", "warning");
    json_string(line, "kind", warning.kind);
    if (warning.keyword != nullptr) json_string(line, "keyword", warning.keyword);
    json_bytes(line, "message", warning.text, std::strlen(warning.text));
    json_end(line);
}

const CheckWriter LINE_WRITER{false, line_record, line_warning};
const CheckWriter JSON_WRITER{true, json_record, json_warning};

} // namespace

// Keeps a pointer to `out`, which must outlive `output` and must already be attached, as its
// interactive flag is read here.
void open_check_output(CheckOutput& output, TextStream& out, bool json) {
    output.out = &out;
    output.writer = json ? &JSON_WRITER : &LINE_WRITER;
    text_stream_attach_plain(output.words, -1);
    // The words are shown as they would be written to standard output
    // itself: a name quoted for a shell as a terminal shows it.
    output.words.interactive = !json && out.interactive;
    clear_record(output);
}

void end_record(CheckOutput& output) { output.writer->record(output); }
