#include "readers/show_writer.h"

#include <cstring>

#include "readers/json_lines.h"

namespace {

// ---- Text: "KEYWORD\tPOSITION\tTITLE" and "NAME:LINE: KEYWORD: LINE".

void text_listed(ShowOutput& o, const ListedKeyword& entry, const ListedTitle& title, std::int64_t,
                 const std::vector<const char*>&) {
    printer_put_name(*o.printer, entry.shown, std::strlen(entry.shown));
    text_put_byte(*o.out, '\t');
    text_put_decimal(*o.out, entry.position);
    text_put_byte(*o.out, '\t');
    printer_put_field(*o.printer, title.text, std::strlen(title.text));
    text_put_byte(*o.out, '\n');
}

// ": KEYWORD: " as the printer shows the keyword, made once for a run of
// lines of one keyword.
const std::string& shown_keyword(ShowOutput& o, const char* keyword, std::size_t length) {
    if (o.found_shown.empty() || o.found_keyword.size() != length ||
        std::memcmp(o.found_keyword.data(), keyword, length) != 0) {
        TextStream shown;
        text_stream_attach_plain(shown, -1);
        shown.interactive = o.out->interactive;
        TextStream* out = o.printer->out;
        o.printer->out = &shown;
        text_put_string(shown, ": ");
        printer_put_name(*o.printer, keyword, length);
        text_put_string(shown, ": ");
        o.printer->out = out;
        o.found_keyword.assign(keyword, length);
        o.found_shown.assign(reinterpret_cast<const char*>(shown.buffer), shown.used);
    }
    return o.found_shown;
}

void text_found(ShowOutput& o, const kwndx_search_match& match, const char* keyword, std::size_t length) {
    const std::string& shown = shown_keyword(o, keyword, length);
    text_put_bytes(*o.out, o.shown_name.data(), o.shown_name.size());
    text_put_decimal(*o.out, match.line);
    text_put_bytes(*o.out, shown.data(), shown.size());
    // A line too long to hand on whole: the part around the match, with
    // "..." where bytes of the line are left out.
    if ((match.cut & KWNDX_CUT_BEFORE) != 0) text_put_string(*o.out, "...");
    printer_put_field(*o.printer, match.text, match.text_length);
    if ((match.cut & KWNDX_CUT_AFTER) != 0) text_put_string(*o.out, "...");
    text_put_byte(*o.out, '\n');
}

// ---- JSON lines: one object a record, where it stands in the file.

void json_listed(ShowOutput& o, const ListedKeyword& entry, const ListedTitle& title, std::int64_t line_number,
                 const std::vector<const char*>& links) {
    JsonLine line;
    json_begin(line, *o.out);
    json_bytes(line, "file", o.name->data(), o.name->size());
    json_number(line, "line", line_number);
    json_number(line, "column", 1);
    json_number(line, "offset", entry.position);
    json_printed(line, "keyword", *o.printer, entry.shown, std::strlen(entry.shown));
    json_printed(line, "title", *o.printer, title.text, std::strlen(title.text));
    // An entry of a stale index is marked as such (its text, where the
    // index says, is not read for links); one in place is not.
    if (!title.in_place) json_boolean(line, "stale", true);
    json_begin_array(line, "links");
    for (const char* keyword : links) json_printed_item(line, *o.printer, keyword, std::strlen(keyword));
    json_end_array(line);
    json_end(line);
}

void json_found(ShowOutput& o, const kwndx_search_match& match, const char* keyword, std::size_t length) {
    JsonLine line;
    json_begin(line, *o.out);
    json_bytes(line, "file", o.name->data(), o.name->size());
    json_number(line, "line", match.line);
    json_number(line, "column", 1);
    json_number(line, "offset", match.offset);
    json_printed(line, "keyword", *o.printer, keyword, length);
    json_begin_string(line, "text");
    printer_put_field(*o.printer, match.text, match.text_length);
    json_end_string(line);
    // A line cut around its match: where the text begins, and which ends
    // were cut; a whole line has none of these.
    if (match.cut != 0) json_number(line, "text_offset", match.text_offset);
    if ((match.cut & KWNDX_CUT_BEFORE) != 0) json_boolean(line, "cut_before", true);
    if ((match.cut & KWNDX_CUT_AFTER) != 0) json_boolean(line, "cut_after", true);
    json_end(line);
}

} // namespace

const ShowWriter TEXT_WRITER{false, false, text_listed, text_found};
const ShowWriter JSON_WRITER{true, true, json_listed, json_found};

const ShowWriter& writer_for(const Printer& printer) {
    return printer_writes_json(printer) ? JSON_WRITER : TEXT_WRITER;
}

ShowOutput show_output(TextStream& out, Printer& printer, const std::string& name) {
    ShowOutput output{&out, &printer, &name, {}, {}, {}};
    TextStream shown;
    text_stream_attach_plain(shown, -1);
    shown.interactive = out.interactive;
    text_put_untrusted(shown, name.data(), name.size());
    text_put_byte(shown, ':');
    output.shown_name.assign(reinterpret_cast<const char*>(shown.buffer), shown.used);
    return output;
}
