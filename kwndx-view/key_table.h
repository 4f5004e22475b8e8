// The viewer's keys: one table of {screen, keys, action, words}. It drives
// the dispatch of every screen, and the ? screen and kwndx-view(1) list
// it, so that what a key does and what is said of it cannot disagree.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>

enum class Screen { TOPIC, LIST, RESULTS, KEYS, PROMPT };

enum class Action {
    NONE,
    LINE_DOWN,
    LINE_UP,
    HALF_DOWN,
    HALF_UP,
    PAGE_DOWN,
    PAGE_UP,
    START,
    END,
    ENTER, // follow the chosen link, or open what is chosen
    FIND,
    NEXT_MATCH,
    PREVIOUS_MATCH,
    NEXT_LINK,
    PREVIOUS_LINK,
    NEXT_TOPIC,     // in the file's order
    PREVIOUS_TOPIC, // ...
    BACK,
    FORWARD,
    LEFT,                // sideways in chopped lines, else BACK
    RIGHT,               // ... else FORWARD
    COUNT,               // a digit of a count for the next move
    PERCENT,             // to the count's percentage of the topic
    PERCENT_OR_PREVIOUS, // with a count PERCENT, else PREVIOUS_TOPIC
    DROP_COUNT,          // the count typed so far, dropped
    EARLIER,             // the prompt's word typed before
    LATER,               // ... and after
    SEARCH_ALL,
    TOPIC_LIST,
    CHOP,
    REDRAW,
    KEYS,
    QUIT,
    LEAVE,
    TAKE_BACK, // a character of the prompt's word, taken back
    FILTER,    // a character typed into the prompt's word
    MOUSE,
    RESIZE,
};

// A key as curses gives it: a curses key code (`is_key`), else a character.
struct KeyCode {
    bool is_key;
    wint_t code;
};

// Stands for any character (a prompt's FILTER), or any key code, not taken
// by an earlier row of the screen.
constexpr wint_t ANY_KEY = 0x7FFFFFFF;

constexpr std::size_t MOST_KEYS_A_ROW = 10;

struct KeyRow {
    Screen screen;
    Action action;
    KeyCode keys[MOST_KEYS_A_ROW]; // the first ones; the rest {false, 0}
    // What the ? screen and the page say it does; null for a row they
    // leave out (a key that only keeps the screen as it is).
    const char* words;
};

const KeyRow* key_rows_begin();
const KeyRow* key_rows_end();

// What `key` does on `screen`: the first row that has it.
Action key_action(Screen screen, wint_t key, bool is_key);

// The row's keys as people name them ("Down, j, Ctrl-N"), each name once.
std::string key_names(const KeyRow& row);

// What a screen's part of the list is headed.
const char* screen_heading(Screen screen);
