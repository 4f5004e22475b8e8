// The header and the status line made to fit a window of any width: each
// field whole where it fits, else shortened with an ellipsis where it says
// least, never two run together. Text alone, for the drawing to place and
// the tests to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A piece of a row: its text, the column it begins at, and whether it is
// drawn bold (the keyword, a fresh note).
struct RowPiece {
    std::string text;
    int column = 0;
    bool bold = false;
};

// The columns `text` takes on the screen.
int columns_of(std::string_view text);
// `text` in at most `columns`: cut at its end, or in its middle (a path
// keeps its start and, most of all, its file's name), with "…" for what
// is left out.
std::string cut_end(std::string_view text, int columns);
std::string cut_middle(std::string_view text, int columns);
// `text` with the words that hold a '/' (paths) cut in their middle, the
// longest first, until it fits `columns` or they can be cut no more.
std::string fit_paths(const std::string& text, int columns);

// The header's fields: the message file, the keyword, its title, and
// where the topic is ("topic 8 of 51").
struct HeaderFields {
    std::string file;
    std::string keyword;
    std::string title;
    int entry = 0; // from 0
    int count = 0;
};
std::vector<RowPiece> fit_header(const HeaderFields& fields, int width);

// The status line: a note (`fresh`: left by the key just pressed, else
// standing, the index's state) or the key hint, and the view's place at
// the right. A standing note that does not fit gives way to the hint; a
// fresh one is shown whole, on the row above as well where it must
// (`above`).
struct StatusRows {
    std::vector<RowPiece> above; // empty, or the first part of a long fresh note
    std::vector<RowPiece> last;
    bool hint = false; // the left of `last` is the key hint
};
StatusRows fit_status(const std::string& note, bool fresh, std::string_view hint, const std::string& place, int width);

// The pieces as the screen shows them: `width` columns, spaces between.
std::string row_text(const std::vector<RowPiece>& pieces, int width);
