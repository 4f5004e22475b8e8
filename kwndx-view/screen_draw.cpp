/*
 * Turns text into cells before curses gets it, so that widths are counted in screen columns, not
 * bytes; nothing here refreshes the screen.
 */
#include "kwndx-view/screen_draw.h"

#include <algorithm>
#include <numeric>

int draw_text(int row, int column, std::string_view text, attr_t attribute, int room) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    // draw_cells() takes a right edge, not a width: column 5 with room 10 stops at 15, and a
    // negative room draws nothing.
    return draw_cells(row, column, column + std::max(0, room), cells, 0, cells.size(),
                      [&](std::size_t) { return attribute; });
}

int text_columns(std::string_view text) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    return std::accumulate(cells.begin(), cells.end(), 0, [](int sum, const Cell& cell) { return sum + cell.width; });
}

void fill_row(int row, attr_t attribute, int columns) {
    attrset(attribute);
    mvhline(row, 0, ' ', columns);
    attrset(A_NORMAL);
}

void draw_prompt(const Prompt& prompt, const ScreenSize& size) {
    int last = size.rows - 1;
    fill_row(last, A_NORMAL, size.columns);
    int used = draw_text(last, 0, prompt_text(prompt), A_BOLD, size.columns);
    // One column is kept for the cursor: in 80 columns, after "/", at most 78 of the word stay.
    std::string shown = prompt.word;
    // The end of a long word stays in view.
    while (text_columns(shown) > size.columns - used - 1 && !shown.empty()) shown.erase(0, 1);
    int typed = draw_text(last, used, shown, A_NORMAL, size.columns - used);
    move(last, std::min(size.columns - 1, used + typed));
    curs_set(1);
}

void redraw_whole_screen() { clearok(curscr, TRUE); }
