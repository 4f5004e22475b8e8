/*
 * Builds the key list from the key table and draws the part of it that starts at a given line,
 * between a header and a status line. The list is made anew for each count and each drawing, so
 * both follow from the same table and no copy has to be kept in step.
 */
#include "kwndx-view/keys_screen.h"

#include <curses.h>

#include "kwndx-view/key_table.h"
#include "kwndx-view/screen_draw.h"

namespace {

// The column the words begin in.
constexpr int WORDS_COLUMN = 34;

} // namespace

std::vector<KeyLine> key_lines() {
    std::vector<KeyLine> lines;
    bool any = false;
    Screen heading = Screen::KEYS;
    // A heading is added whenever the screen changes from one row to the next, so the rows of one
    // screen must stand together in the table, or its heading would come twice. Rows without words
    // are skipped before that test and never cause a heading.
    for (const KeyRow* row = key_rows_begin(); row != key_rows_end(); ++row) {
        if (row->words == nullptr) continue;
        // `any` is needed because `heading` starts as a real screen: without it, a list that
        // begins with rows for KEYS would get no heading.
        if (!any || row->screen != heading) {
            if (any) lines.push_back(KeyLine{});
            lines.push_back(KeyLine{"", screen_heading(row->screen)});
            heading = row->screen;
            any = true;
        }
        lines.push_back(KeyLine{key_names(*row), row->words});
    }
    return lines;
}

int key_list_rows() { return static_cast<int>(key_lines().size()); }

void draw_keys(int first, const ScreenSize& size) {
    std::vector<KeyLine> lines = key_lines();
    erase();
    curs_set(0);
    fill_row(0, A_REVERSE);
    draw_text(0, 1, "kwndx-view: keys", A_REVERSE | A_BOLD, size.columns - 1);
    // Row 1 shows line `first`, which must not be negative; with `first` 5, row 3 shows lines[7].
    for (int row = 1; row < size.rows - 1 && first + row - 1 < static_cast<int>(lines.size()); ++row) {
        const KeyLine& line = lines[static_cast<std::size_t>(first + row - 1)];
        if (line.keys.empty()) {
            draw_text(row, 1, line.words, A_BOLD, size.columns - 1);
            continue;
        }
        // The keys get 30 columns, 3 to 32, so column 33 stays blank before the words.
        draw_text(row, 3, line.keys, A_NORMAL, WORDS_COLUMN - 4);
        draw_text(row, WORDS_COLUMN, line.words, A_NORMAL, size.columns - WORDS_COLUMN);
    }
    fill_row(size.rows - 1, A_NORMAL);
    draw_text(size.rows - 1, 0, "q or Esc leaves; Up and Down scroll", A_DIM, size.columns);
    refresh();
}
