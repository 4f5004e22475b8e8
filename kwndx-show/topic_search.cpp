#include "kwndx-show/topic_search.h"

#include <cstring>

#include "console/json_lines.h"

namespace {

struct Printing {
    TextStream* out;
    Printer* text;
    const std::string* name;
    std::string shown_name; // "NAME:" as each line begins, made once
    kwndx_help* help;
    std::int64_t printed = 0;
};

void put_line(Printing& p, const kwndx_search_match& match, const kwndx_entry& entry) {
    TextStream& out = *p.out;
    if (p.text->json) {
        JsonLine line;
        json_begin(line, out);
        json_bytes(line, "file", p.name->data(), p.name->size());
        json_number(line, "line", match.line);
        json_number(line, "column", 1);
        json_number(line, "offset", match.offset);
        json_printed(line, "keyword", *p.text, entry.keyword, entry.keyword_length);
        json_begin_string(line, "text");
        printer_put_field(*p.text, match.text, match.text_length);
        json_end_string(line);
        json_end(line);
        return;
    }
    text_put_bytes(out, p.shown_name.data(), p.shown_name.size());
    text_put_decimal(out, match.line);
    text_put_string(out, ": ");
    printer_put_name(*p.text, entry.keyword, entry.keyword_length);
    text_put_string(out, ": ");
    printer_put_field(*p.text, match.text, match.text_length);
    text_put_byte(out, '\n');
}

int line_found(const kwndx_search_match* match, void* context) {
    auto& p = *static_cast<Printing*>(context);
    // Only what a viewer shows as a topic's title or text.
    if (match->entry < 0 || (match->kind != KWNDX_LINE_TITLE && match->kind != KWNDX_LINE_TEXT)) return 0;
    kwndx_entry entry{};
    kwndx_get_entry(p.help, match->entry, &entry);
    put_line(p, *match, entry);
    ++p.printed;
    return 0;
}

} // namespace

std::int64_t print_search(TextStream& out, Printer& text, const std::string& message_name, kwndx_help* help,
                          const std::string& word, int& code) {
    Printing p{&out, &text, &message_name, {}, help};
    // The name as each line shows it: filtered once, on a terminal.
    TextStream name;
    text_stream_attach_plain(name, -1);
    name.interactive = out.interactive;
    text_put_untrusted(name, message_name.data(), message_name.size());
    text_put_byte(name, ':');
    p.shown_name.assign(reinterpret_cast<const char*>(name.buffer), name.used);
    code = kwndx_search(help, word.data(), word.size(), line_found, &p);
    return code == KWNDX_OK ? p.printed : -1;
}
