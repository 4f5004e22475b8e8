#include "kwndx-view/keys_screen.h"

#include <curses.h>
#include <iterator>

#include "kwndx-view/screen_draw.h"

namespace {

constexpr const char* KEYS[][2] = {
    {"", "In a topic"},
    {"Down, j, Enter", "one line down (Enter follows the chosen link)"},
    {"Up, k", "one line up"},
    {"Space, PgDn, f", "one screen down"},
    {"b, PgUp", "one screen up"},
    {"d, u", "half a screen down, up"},
    {"g, Home, <", "the topic's start"},
    {"G, End, >", "the topic's end"},
    {"/", "find a word in the topic: every match is marked"},
    {"n, N", "the next match, the one before"},
    {"Tab, Shift-Tab", "choose the next link, the one before"},
    {"Enter", "follow the chosen link"},
    {"Backspace, l, Left", "back to the topic seen before"},
    {"L, Right", "forward again"},
    {"s", "search every topic: the lines that hold a word"},
    {"t", "the list of topics"},
    {"c", "chop long lines, or wrap them again"},
    {"Ctrl-L", "draw the screen again"},
    {"?, F1", "these keys"},
    {"q", "quit"},
    {"mouse", "the wheel scrolls; a click follows a link"},
    {"", ""},
    {"", "In the list of topics"},
    {"letters", "narrow the list: keywords that begin so, in any case"},
    {"Up, Down, PgUp, PgDn", "choose"},
    {"Enter, click", "open the topic"},
    {"Esc", "leave the list"},
    {"", ""},
    {"", "In a search of every topic"},
    {"Up, Down, PgUp, PgDn", "choose"},
    {"Enter, click", "open the topic at the line"},
    {"Esc, q", "leave the search"},
};

} // namespace

int key_rows() { return static_cast<int>(std::size(KEYS)); }

void draw_keys(int first) {
    erase();
    curs_set(0);
    fill_row(0, A_REVERSE);
    draw_text(0, 1, "kwndx-view: keys", A_REVERSE | A_BOLD, COLS - 1);
    for (int row = 1; row < LINES - 1 && first + row - 1 < key_rows(); ++row) {
        const char* const* line = KEYS[first + row - 1];
        if (line[0][0] == '\0') {
            draw_text(row, 1, line[1], A_BOLD, COLS - 1);
            continue;
        }
        draw_text(row, 3, line[0], A_NORMAL, 22);
        draw_text(row, 26, line[1], A_NORMAL, COLS - 26);
    }
    fill_row(LINES - 1, A_NORMAL);
    draw_text(LINES - 1, 0, "q or Esc leaves; Up and Down scroll", A_DIM, COLS);
    refresh();
}
