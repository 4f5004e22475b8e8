// Drawing on the screen: text through the cells that keep it safe, rows
// filled, the prompt's last line. Every function draws within the columns
// it is given: the window's size is the caller's, never read here.
#pragma once

#include <curses.h>
#include <string>
#include <string_view>
#include <vector>

#include "kwndx-view/prompt.h"
#include "kwndx-view/screen_size.h"
#include "kwndx-view/screen_text.h"

// Draws cells [from, to) at the row and column, each with the attribute
// `attributes(cell index)` gives; returns the columns used. Stops at the
// window's edge, `columns`.
template <class Attributes>
int draw_cells(int row, int column, int columns, const std::vector<Cell>& cells, std::size_t from, std::size_t to,
               Attributes attributes) {
    int used = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (column + used + cells[i].width > columns) break;
        cchar_t shown;
        setcchar(&shown, cells[i].text, attributes(i), 0, nullptr);
        mvadd_wch(row, column + used, &shown);
        used += cells[i].width;
    }
    return used;
}

// Draws UTF-8 text (a name, a title) at the row and column in one
// attribute, at most `room` columns of it; returns the columns used.
int draw_text(int row, int column, std::string_view text, attr_t attribute, int room);

// Columns the text takes on the screen.
int text_columns(std::string_view text);

// A row of the screen, `columns` wide, filled with the attribute, as the
// header is.
void fill_row(int row, attr_t attribute, int columns);

// The prompt on the last line, its word after its words (the end of a long
// one in view), the cursor after it.
void draw_prompt(const Prompt& prompt, const ScreenSize& size);

// The whole screen drawn afresh at the next refresh, whatever curses
// believes is on it (Ctrl-L).
void redraw_whole_screen();
