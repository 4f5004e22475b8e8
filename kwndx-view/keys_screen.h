// The viewer's keys, as ? and F1 show them.
#pragma once

// Draws the keys from row `first` of their list.
void draw_keys(int first);

// How many rows the list has.
int key_rows();
