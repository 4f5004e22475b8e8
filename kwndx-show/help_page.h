// The whole help as one self-contained HTML page: a contents list in index
// order, then a section for each position, as a viewer would show it.
//
// Every byte that comes from the help is text, never markup. An entry's
// id is "k-" and its keyword with each byte other than A-Z, a-z, 0-9 and
// '-' written as '_' and two upper-case hex digits, and ".N" after it for
// the Nth entry (N from 2) of the same keyword: INTRO gives k-INTRO, the
// second INTRO k-INTRO.2, "A B" k-A_20B, an empty keyword k-.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "readers/help_list.h"
#include "readers/keyword_links.h"

// The id of entry `entry` of the index.
std::string topic_id(const HelpList& index, int entry);

// What a topic's text links to: each whole keyword in it (the readers'
// rule, as the viewer's links) goes to its keyword's first entry, unless
// that is the topic itself; by entry, the keyword, the id and the position.
struct PageLinks {
    KeywordLinks keywords;
    std::vector<std::string> ids;
    std::vector<std::int64_t> positions;
};
void page_links(const HelpList& index, PageLinks& links);

// Writes the page to `out`: the help's keywords, titles and text, as the
// library gives them in the help's set, through `text` (set for a page);
// the text before the first keyword line, where there is any, a first
// section of its own, "Preface" (id "preface"), which is no entry's and
// comes as the file holds it, through `preface` (set for a page,
// converting from the help's set); the page's title (the message file's
// name, or one given) through `name` (set for a page, converting nothing).
// False, with errno set, when the message file cannot be read.
struct PagePrinters {
    Printer* text;
    Printer* preface;
    Printer* name;
    bool converted; // the help has a character set: its text is converted
};
bool write_help_page(TextStream& out, const PagePrinters& printers, const std::string& title, kwndx_help* help,
                     const HelpList& index, const ListedTitle titles[KWNDX_MAX_ENTRIES]);
