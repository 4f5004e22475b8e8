/*
 * Draws the two screens that offer rows to choose from: the topics, perhaps narrowed, and the
 * lines found by a search of every topic. Both go the same way: a reversed top row with the count
 * at its right, the cursor fitted to the rows there are, the rows in view, then a last line with a
 * note or a hint. Drawing also changes what it is given: the cursor may move, and a result's text
 * is made when it is first needed. Both draw into curses' window and leave the refresh to others.
 */
#include "kwndx-view/list_screens.h"

#include <algorithm>

#include "kwndx-view/screen_draw.h"
#include "kwndx-view/screen_fit.h"
#include "kwndx-view/text_marks.h"

namespace {

constexpr char LIST_HINT[] = "/ narrows  Enter opens  Esc leaves  q quits  ? keys";

} // namespace

void draw_topic_list(TopicList& list, const ViewHelp& help, const std::string& note, const ScreenSize& size) {
    erase();
    curs_set(0);
    fill_row(0, A_REVERSE, size.columns);
    std::string count = std::to_string(list.entries.size()) + " of " + std::to_string(help.count) + " topics ";
    int right = text_columns(count);
    // With 80 columns and "12 of 340 topics " (17), the name gets 61, columns 1 to 61, and column
    // 62 stays blank before the count.
    draw_text(0, 1, help.file_name, A_REVERSE, size.columns - right - 2);
    if (right < size.columns) draw_text(0, size.columns - right, count, A_REVERSE, right);
    int width = 0;
    // Measured over all the entries, not just those in view, so the titles keep their column while
    // the list scrolls.
    for (int entry : list.entries) width = std::max(width, text_columns(help.keyword[entry]));
    // The filter or the window may have changed since the last draw, so this comes before
    // cursor.first is read.
    set_cursor_count(list.cursor, static_cast<int>(list.entries.size()), list_rows(size));
    for (int row = 0; row < list_rows(size); ++row) {
        int index = list.cursor.first + row;
        if (index >= static_cast<int>(list.entries.size())) break;
        int entry = list.entries[static_cast<std::size_t>(index)];
        attr_t attribute = index == list.cursor.chosen ? A_REVERSE : A_NORMAL;
        // Filled before the text, so that the bar of the chosen row reaches the window's edge.
        if (attribute != A_NORMAL) fill_row(row + 1, attribute, size.columns);
        draw_text(row + 1, 1, help.keyword[entry], attribute | A_BOLD, size.columns - 1);
        draw_text(row + 1, width + 3, help.title[entry], attribute, size.columns - width - 3);
    }
    fill_row(size.rows - 1, A_NORMAL, size.columns);
    int used = 0;
    if (!list.filter.empty()) {
        used = draw_text(size.rows - 1, 0, "Topic: ", A_BOLD, size.columns);
        used += draw_text(size.rows - 1, used, list.filter, A_NORMAL, size.columns - used);
    }
    // A note's paths give way in their middle, as on the topic's status line.
    int room = std::max(0, size.columns - used - 2);
    // The 2 taken from the room is for the spaces put before the words when a filter stands there.
    std::string words = note.empty() ? std::string(LIST_HINT) : cut_end(fit_paths(note, room), room);
    if (used > 0) words = "  " + words;
    draw_text(size.rows - 1, used, words, note.empty() ? A_DIM : A_BOLD, size.columns - used);
}

void draw_search_results(SearchResults& results, const ViewHelp& help, const std::string& note,
                         const ScreenSize& size) {
    erase();
    curs_set(0);
    fill_row(0, A_REVERSE, size.columns);
    std::string count = std::to_string(results.lines) + (results.lines == 1 ? " line in " : " lines in ") +
                        std::to_string(results.topics) + (results.topics == 1 ? " topic " : " topics ");
    int right = text_columns(count);
    // The file name gives way first, to keep the word and count whole: at 80 columns, a count of
    // 20 and a word of 4 leave it 52. It is asked for at no less than 6.
    int name_room = std::max(0, size.columns - right - 2 - columns_of(": ") - columns_of(results.word));
    int used = draw_text(0, 1, cut_middle(help.file_name, std::max(name_room, 6)), A_REVERSE, size.columns - right - 2);
    used += draw_text(0, 1 + used, ": ", A_REVERSE, size.columns - right - 2 - used);
    draw_text(0, 1 + used, results.word, A_REVERSE | A_BOLD, size.columns - right - 2 - used);
    if (right < size.columns) draw_text(0, size.columns - right, count, A_REVERSE, right);
    set_cursor_count(results.cursor, static_cast<int>(results.rows.size()), list_rows(size));
    for (int screen_row = 0; screen_row < list_rows(size); ++screen_row) {
        int index = results.cursor.first + screen_row;
        if (index >= static_cast<int>(results.rows.size())) break;
        ResultRow& row = results.rows[static_cast<std::size_t>(index)];
        attr_t chosen = index == results.cursor.chosen ? A_REVERSE : A_NORMAL;
        if (chosen != A_NORMAL) fill_row(screen_row + 1, chosen, size.columns);
        if (row.heading) {
            int at = draw_text(screen_row + 1, 1, help.keyword[row.entry], chosen | A_BOLD, size.columns - 1);
            draw_text(screen_row + 1, at + 3, help.title[row.entry], chosen, size.columns - at - 3);
            continue;
        }
        // Only rows that come into view are made, so a long list opens without the cost of all its
        // lines.
        if (!row.made) make_shown(row, help, results.word);
        std::string number = std::to_string(row.line) + ": ";
        int at = 3 + draw_text(screen_row + 1, 3, number, chosen | A_DIM, size.columns - 3);
        std::vector<Cell> cells;
        text_cells(row.shown, cells);
        std::vector<TextMark> marks = words_found(row.shown, results.word);
        draw_cells(screen_row + 1, at, size.columns, cells, 0, cells.size(), [&](std::size_t cell) -> attr_t {
            // Marks and cells are both placed by byte in row.shown, so both must come from that
            // same string. The exclusive or makes a match stand out on either ground: reversed in
            // a plain row, plain in the reversed chosen one.
            return is_marked(marks, cells[cell].byte) ? chosen ^ A_REVERSE : chosen;
        });
    }
    fill_row(size.rows - 1, A_NORMAL, size.columns);
    std::string words = note;
    if (words.empty() && results.lines > MOST_LINES_LISTED)
        words = "the first " + std::to_string(MOST_LINES_LISTED) + " lines are listed";
    if (words.empty()) {
        words = results.rows.empty() ? "no topic holds the word; Esc leaves"
                                     : "Enter opens the topic at the line, Esc leaves";
    }
    // The weight follows `note`, not `words`, so the hints filled in above stay dim.
    draw_text(size.rows - 1, 0, cut_end(fit_paths(words, size.columns), size.columns), note.empty() ? A_DIM : A_BOLD,
              size.columns);
}
