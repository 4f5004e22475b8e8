// Drawing on the screen: text through the cells that keep it safe, the
// status line's prompt.
#pragma once

#include <curses.h>
#include <string>
#include <string_view>
#include <vector>

#include "kwndx-view/screen_text.h"
#include "kwndx-view/terminal.h"

// Draws cells [from, to) at the row and column, each with the attribute
// `attributes(cell index)` gives; returns the columns used. Stops at the
// window's edge.
template <class Attributes>
int draw_cells(int row, int column, const std::vector<Cell>& cells, std::size_t from, std::size_t to,
               Attributes attributes) {
    int used = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (column + used + cells[i].width > COLS) break;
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

// A line of the screen filled with the attribute, as the header is.
void fill_row(int row, attr_t attribute);

// Adds a character typed to a word, as UTF-8 (the locale's bytes), where
// it is printable; takes the word's last character away.
void append_typed(std::string& word, wint_t key);
void remove_last_character(std::string& word);

// Reads a word on the last line after `prompt`: true with Enter, false
// with Esc (or an empty word, or a signal that ends the viewer). Up and
// Down walk through `earlier`, the words typed before, to which a word
// given with Enter is added.
bool prompt_word(const Terminal& terminal, const char* prompt, std::string& word, std::vector<std::string>& earlier);

// The whole screen drawn afresh at the next refresh, whatever curses
// believes is on it (Ctrl-L).
void redraw_whole_screen();
