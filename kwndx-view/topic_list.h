// The list of topics: each keyword with its title, narrowed as a person
// types by the loose rules of the lookup.
#pragma once

#include <string>
#include <vector>

#include "kwndx-view/list_cursor.h"
#include "kwndx-view/view_help.h"

struct TopicList {
    std::string filter;       // as typed, UTF-8
    std::vector<int> entries; // those the filter lets through, in the index's order
    ListCursor cursor;
};

// The entries `filter` lets through, the choice on `entry` where it is
// one of them. A code of the library.
int filter_topics(TopicList& list, const ViewHelp& help, int entry, int rows);

// The entry on the screen's row `row`, or -1.
int listed_at(const TopicList& list, int row, int rows);
