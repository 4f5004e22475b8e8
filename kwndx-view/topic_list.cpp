#include "kwndx-view/topic_list.h"

#include <algorithm>

#include "kwndx-view/screen_draw.h"
#include "readers/typed_word.h"

int list_rows() { return std::max(1, LINES - 2); }

int filter_topics(TopicList& list, const ViewHelp& help, int entry) {
    int found[KWNDX_MAX_ENTRIES];
    int count = 0;
    std::string word;
    if (!typed_word_for_help(list.filter.c_str(), help.charset, word)) word = list.filter;
    int code = kwndx_filter(help.help, word.data(), word.size(), found, KWNDX_MAX_ENTRIES, &count);
    if (code != KWNDX_OK) return code;
    list.entries.assign(found, found + std::min(count, KWNDX_MAX_ENTRIES));
    auto at = std::find(list.entries.begin(), list.entries.end(), entry);
    list.cursor.chosen = at == list.entries.end() ? 0 : static_cast<int>(at - list.entries.begin());
    set_cursor_count(list.cursor, static_cast<int>(list.entries.size()), list_rows());
    return KWNDX_OK;
}

void draw_topic_list(TopicList& list, const ViewHelp& help, const std::string& note) {
    erase();
    fill_row(0, A_REVERSE);
    std::string count = std::to_string(list.entries.size()) + " of " + std::to_string(help.count) + " topics ";
    int right = text_columns(count);
    draw_text(0, 1, help.file_name, A_REVERSE, COLS - right - 2);
    if (right < COLS) draw_text(0, COLS - right, count, A_REVERSE, right);
    int width = 0;
    for (int entry : list.entries) width = std::max(width, text_columns(help.keyword[entry]));
    set_cursor_count(list.cursor, static_cast<int>(list.entries.size()), list_rows());
    for (int row = 0; row < list_rows(); ++row) {
        int index = list.cursor.first + row;
        if (index >= static_cast<int>(list.entries.size())) break;
        int entry = list.entries[static_cast<std::size_t>(index)];
        attr_t attribute = index == list.cursor.chosen ? A_REVERSE : A_NORMAL;
        if (attribute != A_NORMAL) fill_row(row + 1, attribute);
        draw_text(row + 1, 1, help.keyword[entry], attribute | A_BOLD, COLS - 1);
        draw_text(row + 1, width + 3, help.title[entry], attribute, COLS - width - 3);
    }
    fill_row(LINES - 1, A_NORMAL);
    int used = draw_text(LINES - 1, 0, "Topic: ", A_BOLD, COLS);
    used += draw_text(LINES - 1, used, list.filter, A_NORMAL, COLS - used);
    int cursor_column = std::min(COLS - 1, used);
    std::string words = note.empty() ? std::string("  type to narrow, Enter opens, Esc leaves") : "  " + note;
    draw_text(LINES - 1, used, words, note.empty() ? A_DIM : A_BOLD, COLS - used);
    move(LINES - 1, cursor_column);
    curs_set(1);
    refresh();
}

int listed_at(const TopicList& list, int row) {
    int index = list.cursor.first + row - 1;
    if (row < 1 || row > list_rows() || index < 0 || index >= static_cast<int>(list.entries.size())) return -1;
    return list.entries[static_cast<std::size_t>(index)];
}
