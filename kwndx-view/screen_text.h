// Text as the screen shows it: UTF-8 made into character cells that curses
// can be handed safely, and those cells wrapped into rows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One cell: a printable character (with the combining marks that follow
// it), never a control. What the terminal could not print is '?'.
struct Cell {
    wchar_t text[4] = {};
    std::uint8_t width = 1;  // columns, 1 or 2
    std::uint32_t byte = 0;  // where it begins in its text
    std::uint32_t after = 0; // where the next begins
};

// The cells of `text`, UTF-8 without its line end; a tab is spaces to the
// next column of 8.
void text_cells(std::string_view text, std::vector<Cell>& cells);

// Where each row begins in `cells`: wrapped at `width` columns (after a
// space where a row can break there, else where it is full), or chopped:
// one row however long. Never empty: an empty line is one row.
void wrap_cells(const std::vector<Cell>& cells, int width, bool chop, std::vector<std::uint32_t>& rows);
