#include "kwndx-show/topic_search.h"

#include "readers/show_writer.h"

namespace {

struct Printing {
    ShowOutput output;
    const ShowWriter* writer;
    kwndx_help* help;
    std::int64_t printed = 0;
    // The keyword of the entry the last line was in, as people read it:
    // the lines of one topic come together.
    int entry = -1;
    char keyword[4 * KWNDX_MAX_KEYWORD + 1] = {};
    std::size_t keyword_length = 0;
};

int line_found(const kwndx_search_match* match, void* context) {
    auto& p = *static_cast<Printing*>(context);
    // Only what a viewer shows as a topic's title or text.
    if (match->entry < 0 || (match->kind != KWNDX_LINE_TITLE && match->kind != KWNDX_LINE_TEXT)) return 0;
    if (match->entry != p.entry) {
        p.keyword_length = 0;
        kwndx_keyword_text(p.help, match->entry, p.keyword, sizeof p.keyword, &p.keyword_length);
        p.entry = match->entry;
    }
    p.writer->found(p.output, *match, p.keyword, p.keyword_length);
    ++p.printed;
    return 0;
}

} // namespace

std::int64_t print_search(TextStream& out, Printer& text, const std::string& message_name, kwndx_help* help,
                          const std::string& word, int& code) {
    Printing p{show_output(out, text, message_name), &writer_for(text), help};
    code = kwndx_search(help, word.data(), word.size(), line_found, &p);
    // Lines may already have been printed when an error makes this -1.
    return code == KWNDX_OK ? p.printed : -1;
}
