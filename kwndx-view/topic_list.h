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
int filter_topics(TopicList& list, const ViewHelp& help, int entry);

// Draws the list, with `note` (what the lookup found, a warning) on the
// status line.
void draw_topic_list(TopicList& list, const ViewHelp& help, const std::string& note);

// The entry on the screen's row `row`, or -1.
int listed_at(const TopicList& list, int row);

// Rows of the list in view.
int list_rows();
