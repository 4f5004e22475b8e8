// The viewer's keys, as ? and F1 show them: the key table's rows, under
// the screen each belongs to, laid out for the window's width, and the
// screen's last line, from its own rows of the table.
#pragma once

#include <string>
#include <vector>

#include "kwndx-view/screen_size.h"

// One line of the list: a heading (keys empty), a row's keys and words,
// or a blank line between screens.
struct KeyLine {
    std::string keys;
    std::string words;
};

// The list's lines, made from the key table.
std::vector<KeyLine> key_lines();

// A piece of a row of the ? screen: text at a column.
struct KeyPiece {
    int column = 0;
    std::string text;
    bool heading = false;
};
using KeyScreenRow = std::vector<KeyPiece>;

// The list's lines as the screen's rows at `columns`: the words beside the
// keys where the window is wide, under them where it is not, each wrapped
// so that nothing is cut.
std::vector<KeyScreenRow> key_screen_rows(int columns);

// What the ? screen's last line says: its own keys, as the table has them
// ("Down, j: scroll down; ...").
std::string keys_screen_hint();

// Draws the keys from row `first` of their rows at the window's width.
void draw_keys(int first, const ScreenSize& size);
