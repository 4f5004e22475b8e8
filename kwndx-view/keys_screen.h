// The viewer's keys, as ? and F1 show them: the key table's rows, under
// the screen each belongs to.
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

// How many lines the list has.
int key_list_rows();

// Draws the keys from line `first` of their list.
void draw_keys(int first, const ScreenSize& size);
