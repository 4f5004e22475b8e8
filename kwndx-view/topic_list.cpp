/*
 * Narrows the topic list to the entries the filter lets through, and turns a screen row back into
 * one of them by the cursor's first shown index.
 */
#include "kwndx-view/topic_list.h"

#include <algorithm>

#include "readers/typed_word.h"

int filter_topics(TopicList& list, const ViewHelp& help, int entry, int rows) {
    int found[KWNDX_MAX_ENTRIES];
    int count = 0;
    std::string word;
    if (!typed_word_for_help(list.filter.c_str(), help.charset, word)) word = list.filter;
    int code = kwndx_filter(help.help, word.data(), word.size(), found, KWNDX_MAX_ENTRIES, &count);
    // A failed lookup returns before the list is touched, so the old entries and cursor stay.
    if (code != KWNDX_OK) return code;
    list.entries.assign(found, found + std::min(count, KWNDX_MAX_ENTRIES));
    auto at = std::find(list.entries.begin(), list.entries.end(), entry);
    // An entry the filter leaves out puts the choice at 0.
    list.cursor.chosen = at == list.entries.end() ? 0 : static_cast<int>(at - list.entries.begin());
    set_cursor_count(list.cursor, static_cast<int>(list.entries.size()), rows);
    return KWNDX_OK;
}

int listed_at(const TopicList& list, int row, int rows) {
    // Rows count from 1: with first at 10, row 3 is index 12.
    int index = list.cursor.first + row - 1;
    if (row < 1 || row > rows || index < 0 || index >= static_cast<int>(list.entries.size())) return -1;
    return list.entries[static_cast<std::size_t>(index)];
}
