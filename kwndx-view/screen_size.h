// The viewer's size as data: the rows and columns of its window, set when
// it starts and on each resize. The screens' models (scrolling, wrapping,
// the choice in a list) take it from here, never from curses, so that
// they can be tested without a terminal.
#pragma once

#include <algorithm>

struct ScreenSize {
    int rows = 24;
    int columns = 80;
};

// The rows between a screen's header and its status line.
inline int body_rows(const ScreenSize& size) { return std::max(1, size.rows - 2); }
inline int list_rows(const ScreenSize& size) { return body_rows(size); }
