/*
 * Draws text by turning it into cells first, so that measuring and drawing agree on widths, and
 * reads a word on the last line. The prompt redraws its line, waits for a key and applies the
 * key's action to the word, over and over until one ends it. Drawing only changes curses' window;
 * nothing reaches the terminal before a refresh.
 */
#include "kwndx-view/screen_draw.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <numeric>

#include "kwndx-view/key_table.h"
#include "kwndx-view/terminal.h"

int draw_text(int row, int column, std::string_view text, attr_t attribute, int room) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    int limit = std::min(COLS, column + room);
    int used = 0;
    for (const Cell& cell : cells) {
        // A character two columns wide with only one left is dropped whole, so the result can be
        // one less than the room.
        if (column + used + cell.width > limit) break;
        cchar_t shown;
        setcchar(&shown, cell.text, attribute, 0, nullptr);
        mvadd_wch(row, column + used, &shown);
        used += cell.width;
    }
    return used;
}

int text_columns(std::string_view text) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    return std::accumulate(cells.begin(), cells.end(), 0, [](int sum, const Cell& cell) { return sum + cell.width; });
}

void fill_row(int row, attr_t attribute) {
    attrset(attribute);
    mvhline(row, 0, ' ', COLS);
    // Put back to normal because curses adds the window's attributes to characters drawn later,
    // which would carry the fill's look along.
    attrset(A_NORMAL);
}

void append_typed(std::string& word, wint_t key) {
    if (key < L' ' || key == 127 || std::iswprint(key) == 0) return;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(key), &state);
    if (length == static_cast<std::size_t>(-1)) return;
    // The locale's bytes are taken as they are: where it is not UTF-8,
    // only ASCII is typed as such.
    word.append(bytes, length);
}

void remove_last_character(std::string& word) {
    while (!word.empty()) {
        // UTF-8 continuation bytes have the top bits 10, so bytes go until one without them has
        // gone: for C3 A9, A9 is removed, then C3 ends the loop.
        bool lead = (static_cast<unsigned char>(word.back()) & 0xC0) != 0x80;
        word.pop_back();
        if (lead) break;
    }
}

// Callers must go by the result and not by `word`, which can still hold typed text after a false.
bool prompt_word(const Terminal& terminal, const char* prompt, std::string& word, std::vector<std::string>& earlier) {
    word.clear();
    // Up and Down walk the words typed before; past the last is the word
    // being typed, kept as it was.
    std::size_t walking = earlier.size();
    std::string typing;
    for (;;) {
        fill_row(LINES - 1, A_NORMAL);
        int used = draw_text(LINES - 1, 0, prompt, A_BOLD, COLS);
        std::string shown = word;
        // The end of a long word stays in view.
        while (text_columns(shown) > COLS - used - 1 && !shown.empty()) shown.erase(0, 1);
        int typed = draw_text(LINES - 1, used, shown, A_NORMAL, COLS - used);
        move(LINES - 1, std::min(COLS - 1, used + typed));
        curs_set(1);
        refresh();
        wint_t key = 0;
        bool is_key = false;
        bool got = next_key(terminal, key, is_key);
        curs_set(0);
        if (!got) return false;
        switch (key_action(Screen::PROMPT, key, is_key)) {
        case Action::ENTER:
            if (word.empty()) return false;
            // Only a repeat of the latest word is left out; an older one is added again.
            if (earlier.empty() || earlier.back() != word) earlier.push_back(word);
            return true;
        case Action::LEAVE: return false;
        case Action::TAKE_BACK:
            if (word.empty()) return false;
            remove_last_character(word);
            break;
        case Action::EARLIER:
            if (walking == 0) break;
            // The typed word is saved only on leaving the newest place. With two earlier words, Up
            // saves it and shows the second, and Down brings it back. Changes made to a recalled
            // word are lost on the next step, as `earlier` itself is not altered.
            if (walking == earlier.size()) typing = word;
            word = earlier[--walking];
            break;
        case Action::LATER:
            if (walking >= earlier.size()) break;
            ++walking;
            word = walking == earlier.size() ? typing : earlier[walking];
            break;
        case Action::FILTER: append_typed(word, key); break;
        default: break;
        }
    }
}

// Sets a flag and draws nothing itself, so a refresh has to follow.
void redraw_whole_screen() { clearok(curscr, TRUE); }
