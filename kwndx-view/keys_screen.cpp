/*
 * Lays the key table out as text and draws it. key_lines() turns the table's rows into headings,
 * key lines and blanks; key_screen_rows() wraps those into pieces placed by column, and
 * draw_keys() puts the pieces in view on the screen. The layout is made again from the table at
 * each draw, so a new window width needs no other step. Its row count depends on the width, so a
 * scroll position must be checked against key_screen_rows() at the same width.
 */
#include "kwndx-view/keys_screen.h"

#include <curses.h>

#include "kwndx-view/key_table.h"
#include "kwndx-view/screen_draw.h"
#include "kwndx-view/screen_fit.h"
#include "kwndx-view/screen_text.h"

namespace {

// The columns the keys and the words begin in, where the window has room
// for both side by side; under WIDE_ENOUGH, the words go under the keys.
constexpr int KEYS_COLUMN = 3;
constexpr int WORDS_COLUMN = 34;
// At 54 columns the words still have 20 to wrap in.
constexpr int WIDE_ENOUGH = WORDS_COLUMN + 20;
constexpr int WORDS_UNDER_COLUMN = 5;

// `text` wrapped into pieces at `column`, no wider than the window's
// `columns` (a row of one column at the least).
void add_wrapped(std::vector<KeyScreenRow>& rows, std::size_t first_row, int column, int columns,
                 const std::string& text, bool heading) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    std::vector<std::uint32_t> starts;
    wrap_cells(cells, std::max(1, columns - column), false, starts);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Cells are what is wrapped, but the text is cut by bytes, so each start is turned back
        // into its cell's byte.
        std::uint32_t from = cells.empty() ? 0 : cells[starts[i]].byte;
        std::uint32_t to = i + 1 < starts.size() ? cells[starts[i + 1]].byte : static_cast<std::uint32_t>(text.size());
        std::string piece = text.substr(from, to - from);
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        // The words beside the keys go into rows the keys have already made; rows are added only
        // where this text wraps further than those.
        if (first_row + i >= rows.size()) rows.resize(first_row + i + 1);
        rows[first_row + i].push_back(KeyPiece{column, piece, heading});
    }
}

} // namespace

std::vector<KeyLine> key_lines() {
    std::vector<KeyLine> lines;
    bool any = false;
    Screen heading = Screen::KEYS;
    for (const KeyRow* row = key_rows_begin(); row != key_rows_end(); ++row) {
        if (row->words == nullptr) continue;
        // `heading` starts as a real screen, so `any` is what marks the first row.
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

std::vector<KeyScreenRow> key_screen_rows(int columns) {
    std::vector<KeyScreenRow> rows;
    bool wide = columns >= WIDE_ENOUGH;
    for (const KeyLine& line : key_lines()) {
        std::size_t at = rows.size();
        if (line.keys.empty() && line.words.empty()) {
            rows.emplace_back();
        } else if (line.keys.empty()) {
            add_wrapped(rows, at, 1, columns, line.words, true);
        } else if (wide) {
            // The limit of 33 leaves the keys 30 columns, 3 to 32, and a blank one before the
            // words at 34.
            add_wrapped(rows, at, KEYS_COLUMN, WORDS_COLUMN - 1, line.keys, false);
            add_wrapped(rows, at, WORDS_COLUMN, columns, line.words, false);
        } else {
            add_wrapped(rows, at, KEYS_COLUMN, columns, line.keys, false);
            // rows.size() is read again here, after the keys, which may have wrapped onto several
            // rows.
            add_wrapped(rows, rows.size(), WORDS_UNDER_COLUMN, columns, line.words, false);
        }
    }
    return rows;
}

std::string keys_screen_hint() {
    std::string hint;
    for (const KeyRow* row = key_rows_begin(); row != key_rows_end(); ++row) {
        if (row->screen != Screen::KEYS || row->words == nullptr) continue;
        // Gives "Down, j: scroll down; Up, k: scroll up; Esc: leave; q: quit".
        hint += (hint.empty() ? "" : "; ") + key_names(*row) + ": " + row->words;
    }
    return hint;
}

void draw_keys(int first, const ScreenSize& size) {
    std::vector<KeyScreenRow> rows = key_screen_rows(size.columns);
    erase();
    curs_set(0);
    fill_row(0, A_REVERSE, size.columns);
    draw_text(0, 1, "kwndx-view: keys", A_REVERSE | A_BOLD, size.columns - 1);
    // The top and bottom rows are kept for the title and the hint. `first` must not be negative,
    // as it is used as an index.
    for (int row = 1; row < size.rows - 1 && first + row - 1 < static_cast<int>(rows.size()); ++row) {
        for (const KeyPiece& piece : rows[static_cast<std::size_t>(first + row - 1)])
            draw_text(row, piece.column, piece.text, piece.heading ? A_BOLD : A_NORMAL, size.columns - piece.column);
    }
    fill_row(size.rows - 1, A_NORMAL, size.columns);
    draw_text(size.rows - 1, 0, cut_end(keys_screen_hint(), size.columns), A_DIM, size.columns);
}
