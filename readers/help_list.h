// The help file's entries as kwndx-show works with them: each keyword and
// its position, in the index's order, and each entry's title, as the
// library lists them.
#pragma once

#include <cstdint>
#include <vector>

#include <kwndx.h>

#include "readers/keyword_links.h"

struct ListedKeyword {
    char keyword[KWNDX_MAX_KEYWORD + 1];   // the index's bytes, NUL-terminated
    char shown[4 * KWNDX_MAX_KEYWORD + 1]; // as people read it, in the help's set: the library's
    std::int64_t position;
};

struct HelpList {
    ListedKeyword entries[KWNDX_MAX_ENTRIES];
    int count = 0;
};

struct ListedTitle {
    char text[KWNDX_MAX_TITLE + 1]; // NUL-terminated; empty where there is none
    std::int64_t start;             // where its line begins (the apostrophe), -1 for none
    bool in_place;                  // the entry's position follows its own keyword line
};

// Every entry of `help`, with its title. A kwndx_code.
int list_help(kwndx_help* help, HelpList& list, ListedTitle titles[KWNDX_MAX_ENTRIES]);

// Hands `text` the bytes before the first keyword line (the preface), as
// the file holds them. A kwndx_code.
int walk_preface(kwndx_help* help, kwndx_bytes_fn text, void* context);

// Hands `text` the text of `entry` as the library reads it, in the help's
// set (`converted`: the handle has one), from where the index says, up to
// the next keyword line, checking nothing against the index. With no set
// the text is the file's own bytes, which one walk from the position
// gives; with one, a reading converts it (KWNDX_TEXT_AS_INDEXED), which
// walks a long topic once to find its end and reads it again. A kwndx_code.
int read_topic(kwndx_help* help, int entry, bool converted, kwndx_bytes_fn text, void* context);

// The entries as links (readers/keyword_links): each keyword as the library
// shows it, and its length in the file.
void list_links(const HelpList& list, KeywordLinks& links);

// The topics that the text of `entry` links to, each once, in the order
// the text first names them, never the topic itself (its position), read
// as read_topic() reads it. A kwndx_code.
int links_of_topic(kwndx_help* help, const HelpList& list, const KeywordLinks& links, int entry, bool converted,
                   std::vector<int>& linked);
