// kwndx-show's records, one writer per output format: text (on a terminal
// the filter, into a pipe the bytes as they are, as the printer chose
// once) and JSON lines. The page (--html) and the tags file have writers
// of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kwndx.h>

#include "platform/printer.h"
#include "readers/help_list.h"

// Where the records go, and the help file's name they carry.
struct ShowOutput {
    TextStream* out;
    Printer* printer;
    const std::string* name;
    std::string shown_name; // "NAME:" as a text line begins it, filtered once on a terminal
    // The keyword of the last line found (as given) and ": KEYWORD: " as
    // the text line shows it: the lines of one topic come together, and
    // the keyword is filtered once for them.
    std::string found_keyword;
    std::string found_shown;
};

struct ShowWriter {
    bool needs_lines; // the list's records carry each topic's line number
    bool needs_links; // ... and the topics its text links to
    // An entry of the list, with its title, the line its topic begins on,
    // and the keywords (as shown) of the topics it links to.
    void (*listed)(ShowOutput& output, const ListedKeyword& entry, const ListedTitle& title, std::int64_t line,
                   const std::vector<const char*>& links);
    // A line the search found, in the topic of the keyword `keyword`
    // (`length` bytes, as people read it).
    void (*found)(ShowOutput& output, const kwndx_search_match& match, const char* keyword, std::size_t length);
};

extern const ShowWriter TEXT_WRITER;
extern const ShowWriter JSON_WRITER;

// The writer for the printer's format, and its output set up.
const ShowWriter& writer_for(const Printer& printer);
ShowOutput show_output(TextStream& out, Printer& printer, const std::string& name);
