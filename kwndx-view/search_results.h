// A search of every topic: the lines that hold a word, through the
// library's search, listed under the topics they belong to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kwndx-view/list_cursor.h"
#include "kwndx-view/view_help.h"

// Lines listed at most: a word found on every line of a huge file does
// not fill memory with them.
constexpr std::int64_t MOST_LINES_LISTED = 100000;

// A row of the list: a topic's heading, or a line of it.
struct ResultRow {
    int entry = -1;
    bool heading = false;
    int kind = KWNDX_LINE_TEXT;
    std::int64_t line = 0;   // in the message file, from 1
    std::int64_t offset = 0; // of the line, in the topic's text (a text line's)
    std::int64_t length = 0; // of the line, in the file's bytes
    // Where the search cut a long line around its match: the part handed
    // on, in the topic's text, and which ends were cut (KWNDX_CUT_*).
    std::int64_t shown_from = 0;
    std::int64_t shown_length = 0;
    unsigned cut = 0;
    bool made = false; // `shown` is made
    std::string shown; // the line as the screen shows it
};

struct SearchResults {
    std::string word;
    std::vector<ResultRow> rows;
    std::int64_t lines = 0; // found; more than the rows hold where there were too many
    int topics = 0;
    ListCursor cursor;
};

// The lines that hold `word`. A code of the library.
// `rows`: the list's rows on the screen.
int search_all_topics(SearchResults& results, const ViewHelp& help, const std::string& word, int rows);

// The row's line as the screen shows it (`shown`), made once.
void make_shown(ResultRow& row, const ViewHelp& help, const std::string& word);

// The row on the screen's row `row`, or -1.
int result_at(const SearchResults& results, int row, int rows);
