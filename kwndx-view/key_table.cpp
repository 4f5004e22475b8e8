/*
 * Holds the one table that turns keys into actions and that the lists of keys are made from. A key
 * read on a screen goes to key_action(), which takes the first row of that screen holding it, so
 * the order of the rows carries meaning: a row with ANY_KEY must come after the rows it would
 * otherwise hide. Code that lists the keys walks the same rows from key_rows_begin() to
 * key_rows_end() and words them with key_names() and screen_heading(). The table is constant, and
 * nothing here keeps state between calls.
 */
#include "kwndx-view/key_table.h"

#include <algorithm>
#include <curses.h>
#include <iterator>

#include "kwndx-view/step_keys.h"

namespace {

constexpr wint_t ESCAPE = 27;
constexpr wint_t TAB = 9;

// A curses key code and a character can be the same number: in ncurses KEY_DOWN is 258, which is
// also the character U+0102. The flag set by these helpers keeps the two apart, here and in
// row_has().
constexpr KeyCode key(int code) { return {true, static_cast<wint_t>(code)}; }
constexpr KeyCode character(wint_t code) { return {false, code}; }
// A Ctrl key reaches the program as a plain character, not as a curses key code, hence false.
constexpr KeyCode ctrl(char letter) { return {false, control(letter)}; }

// Each screen's rows in the order the ? screen lists them. The moves are
// less's keys; in the list, letters are the filter's, not moves.
const KeyRow KEY_ROWS[] = {
    {Screen::TOPIC, Action::LINE_DOWN, {key(KEY_DOWN), character(L'j'), ctrl('n'), ctrl('e')}, "one line down"},
    {Screen::TOPIC, Action::LINE_UP, {key(KEY_UP), character(L'k'), ctrl('p'), ctrl('y')}, "one line up"},
    {Screen::TOPIC,
     Action::PAGE_DOWN,
     {character(L' '), key(KEY_NPAGE), character(L'f'), ctrl('f'), ctrl('v')},
     "one screen down"},
    {Screen::TOPIC, Action::PAGE_UP, {character(L'b'), key(KEY_PPAGE), ctrl('b')}, "one screen up"},
    {Screen::TOPIC, Action::HALF_DOWN, {character(L'd'), ctrl('d')}, "half a screen down"},
    {Screen::TOPIC, Action::HALF_UP, {character(L'u'), ctrl('u')}, "half a screen up"},
    {Screen::TOPIC,
     Action::START,
     {character(L'g'), key(KEY_HOME), character(L'<')},
     "the topic's start; with a count, that line"},
    {Screen::TOPIC,
     Action::END,
     {character(L'G'), key(KEY_END), character(L'>')},
     "the topic's end; with a count, that line"},
    {Screen::TOPIC,
     Action::COUNT,
     {character(L'0'), character(L'1'), character(L'2'), character(L'3'), character(L'4'), character(L'5'),
      character(L'6'), character(L'7'), character(L'8'), character(L'9')},
     "a count for the next move: 5j five lines down, 5 Space five lines, 10G line 10"},
    {Screen::TOPIC, Action::PERCENT, {character(L'%')}, "with a count, that share of the topic: 50% half of it"},
    {Screen::TOPIC,
     Action::PERCENT_OR_PREVIOUS,
     {character(L'p')},
     "with a count, that share of the topic, as %: 50p half of it; alone, the topic before"},
    {Screen::TOPIC, Action::DROP_COUNT, {character(ESCAPE)}, "drop the count typed so far"},
    {Screen::TOPIC, Action::FIND, {character(L'/')}, "find a word in the topic, marking every match"},
    {Screen::TOPIC,
     Action::NEXT_MATCH,
     {character(L'n')},
     "the next match, past the last to the first; with no word found, the next topic"},
    {Screen::TOPIC,
     Action::PREVIOUS_MATCH,
     {character(L'N')},
     "the match before, past the first to the last; with no word found, the topic before"},
    {Screen::TOPIC, Action::NEXT_TOPIC, {character(L']')}, "the next topic, in the file's order"},
    {Screen::TOPIC, Action::PREVIOUS_TOPIC, {character(L'[')}, "the topic before, in the file's order"},
    {Screen::TOPIC, Action::NEXT_LINK, {character(TAB)}, "choose the next link"},
    {Screen::TOPIC, Action::PREVIOUS_LINK, {key(KEY_BTAB)}, "choose the link before"},
    {Screen::TOPIC,
     Action::ENTER,
     {character(L'\n'), character(L'\r'), key(KEY_ENTER)},
     "follow the chosen link, else one line down"},
    {Screen::TOPIC,
     Action::BACK,
     {key(KEY_BACKSPACE), character(127), character(8), character(L'l')},
     "back to the topic seen before"},
    {Screen::TOPIC, Action::FORWARD, {character(L'L')}, "forward again"},
    {Screen::TOPIC, Action::LEFT, {key(KEY_LEFT)}, "chopped lines: half a window left; wrapped: back"},
    {Screen::TOPIC, Action::RIGHT, {key(KEY_RIGHT)}, "chopped lines: half a window right; wrapped: forward"},
    {Screen::TOPIC, Action::SEARCH_ALL, {character(L's')}, "search every topic: the lines that hold a word"},
    {Screen::TOPIC, Action::TOPIC_LIST, {character(L't')}, "the list of topics"},
    {Screen::TOPIC, Action::CHOP, {character(L'c')}, "chop long lines at the edge, or wrap them"},
    {Screen::TOPIC, Action::REDRAW, {ctrl('l')}, "draw the screen again"},
    {Screen::TOPIC, Action::KEYS, {character(L'?'), key(KEY_F(1)), character(L'h')}, "these keys"},
    {Screen::TOPIC, Action::QUIT, {character(L'q')}, "quit"},
    {Screen::TOPIC, Action::MOUSE, {key(KEY_MOUSE)}, "the wheel scrolls; a click follows a link"},
    {Screen::TOPIC, Action::RESIZE, {key(KEY_RESIZE)}, nullptr},

    {Screen::LIST, Action::LINE_DOWN, {key(KEY_DOWN), character(L'j'), ctrl('n'), ctrl('e')}, "choose the next topic"},
    {Screen::LIST, Action::LINE_UP, {key(KEY_UP), character(L'k'), ctrl('p'), ctrl('y')}, "choose the topic before"},
    {Screen::LIST,
     Action::PAGE_DOWN,
     {key(KEY_NPAGE), character(L' '), character(L'f'), ctrl('f'), ctrl('v')},
     "one screen down"},
    {Screen::LIST, Action::PAGE_UP, {key(KEY_PPAGE), character(L'b'), ctrl('b')}, "one screen up"},
    {Screen::LIST, Action::HALF_DOWN, {character(L'd'), ctrl('d')}, "half a screen down"},
    {Screen::LIST, Action::HALF_UP, {character(L'u'), ctrl('u')}, "half a screen up"},
    {Screen::LIST, Action::START, {character(L'g'), key(KEY_HOME), character(L'<')}, "the first topic"},
    {Screen::LIST, Action::END, {character(L'G'), key(KEY_END), character(L'>')}, "the last topic"},
    {Screen::LIST, Action::ENTER, {character(L'\n'), character(L'\r'), key(KEY_ENTER)}, "open the topic chosen"},
    {Screen::LIST,
     Action::FIND,
     {character(L'/'), character(L'm')},
     "narrow the list to keywords that begin so, as typed"},
    {Screen::LIST, Action::LEAVE, {character(ESCAPE)}, "leave the list, or the viewer with no topic"},
    {Screen::LIST, Action::REDRAW, {ctrl('l')}, "draw the screen again"},
    {Screen::LIST, Action::KEYS, {character(L'?'), key(KEY_F(1)), character(L'h')}, "these keys"},
    {Screen::LIST, Action::QUIT, {character(L'q')}, "quit"},
    {Screen::LIST, Action::MOUSE, {key(KEY_MOUSE)}, "the wheel moves the choice; a click opens"},
    {Screen::LIST, Action::RESIZE, {key(KEY_RESIZE)}, nullptr},

    {Screen::RESULTS, Action::LINE_DOWN, {key(KEY_DOWN), character(L'j'), ctrl('n'), ctrl('e')}, "the next line"},
    {Screen::RESULTS, Action::LINE_UP, {key(KEY_UP), character(L'k'), ctrl('p'), ctrl('y')}, "the line before"},
    {Screen::RESULTS,
     Action::PAGE_DOWN,
     {key(KEY_NPAGE), character(L' '), character(L'f'), ctrl('f'), ctrl('v')},
     "one screen down"},
    {Screen::RESULTS, Action::PAGE_UP, {key(KEY_PPAGE), character(L'b'), ctrl('b')}, "one screen up"},
    {Screen::RESULTS, Action::HALF_DOWN, {character(L'd'), ctrl('d')}, "half a screen down"},
    {Screen::RESULTS, Action::HALF_UP, {character(L'u'), ctrl('u')}, "half a screen up"},
    {Screen::RESULTS, Action::START, {character(L'g'), key(KEY_HOME), character(L'<')}, "the first line"},
    {Screen::RESULTS, Action::END, {character(L'G'), key(KEY_END), character(L'>')}, "the last line"},
    {Screen::RESULTS,
     Action::ENTER,
     {character(L'\n'), character(L'\r'), key(KEY_ENTER)},
     "open the topic at the line, the word marked"},
    {Screen::RESULTS, Action::LEAVE, {character(ESCAPE)}, "leave the search"},
    {Screen::RESULTS, Action::REDRAW, {ctrl('l')}, "draw the screen again"},
    {Screen::RESULTS, Action::KEYS, {character(L'?'), key(KEY_F(1)), character(L'h')}, "these keys"},
    {Screen::RESULTS, Action::QUIT, {character(L'q')}, "quit"},
    {Screen::RESULTS, Action::MOUSE, {key(KEY_MOUSE)}, "the wheel moves the choice; a click opens"},
    {Screen::RESULTS, Action::RESIZE, {key(KEY_RESIZE)}, nullptr},

    // The ? screen's own keys: its last line, and the page's, tell them.
    {Screen::KEYS, Action::LINE_DOWN, {key(KEY_DOWN), character(L'j')}, "scroll down"},
    {Screen::KEYS, Action::LINE_UP, {key(KEY_UP), character(L'k')}, "scroll up"},
    {Screen::KEYS, Action::REDRAW, {ctrl('l')}, nullptr},
    {Screen::KEYS, Action::RESIZE, {key(KEY_RESIZE)}, nullptr},
    {Screen::KEYS, Action::NONE, {key(KEY_MOUSE)}, nullptr},
    {Screen::KEYS, Action::LEAVE, {character(ESCAPE)}, "leave"},
    {Screen::KEYS, Action::QUIT, {character(L'q')}, "quit"},
    {Screen::KEYS, Action::LEAVE, {character(ANY_KEY), key(ANY_KEY)}, nullptr},

    // The last line's prompt for a word (/ and s, / in the list).
    {Screen::PROMPT,
     Action::ENTER,
     {character(L'\n'), character(L'\r'), key(KEY_ENTER)},
     "find the word typed; in the list, open the topic chosen"},
    {Screen::PROMPT, Action::LEAVE, {character(ESCAPE)}, "leave the prompt; in the list, keep it as narrowed"},
    {Screen::PROMPT, Action::TAKE_BACK, {key(KEY_BACKSPACE), character(127), character(8)}, "take a character back"},
    {Screen::PROMPT, Action::EARLIER, {key(KEY_UP)}, "the word typed before it, in this run"},
    {Screen::PROMPT, Action::LATER, {key(KEY_DOWN)}, "the word typed after it"},
    {Screen::PROMPT, Action::REDRAW, {ctrl('l')}, nullptr},
    {Screen::PROMPT, Action::RESIZE, {key(KEY_RESIZE)}, nullptr},
    {Screen::PROMPT, Action::FILTER, {character(ANY_KEY)}, "type the word"},
};

// Compares the key with each of the row's keys, up to the filler. A row that uses all
// MOST_KEYS_A_ROW places, as the digits of COUNT do, has no filler, and the end of the array ends
// the loop.
bool row_has(const KeyRow& row, wint_t code, bool is_key) {
    for (const KeyCode& known : row.keys) {
        // The unused places are {false, 0}. Without this stop, a character 0 from the keyboard
        // would match the first row of the screen that has fewer than ten keys.
        if (known.code == 0 && !known.is_key) break;
        // ANY_KEY matches only its own kind. The prompt has it as a character alone, so a curses
        // key with no row there, such as KEY_LEFT, does nothing instead of being typed into the
        // word.
        if (known.is_key == is_key && (known.code == code || known.code == ANY_KEY)) return true;
    }
    return false;
}

// A key's name, or "" for one that another name of its row stands for.
std::string name_of(const KeyCode& key) {
    // The kind is asked first, since the numbers of the two kinds overlap.
    if (key.is_key) {
        switch (key.code) {
        case KEY_DOWN: return "Down";
        case KEY_UP: return "Up";
        case KEY_LEFT: return "Left";
        case KEY_RIGHT: return "Right";
        case KEY_NPAGE: return "PgDn";
        case KEY_PPAGE: return "PgUp";
        case KEY_HOME: return "Home";
        case KEY_END: return "End";
        case KEY_ENTER: return "Enter";
        case KEY_BACKSPACE: return "Backspace";
        case KEY_BTAB: return "Shift-Tab";
        case KEY_F(1): return "F1";
        case KEY_MOUSE: return "mouse";
        // KEY_RESIZE and ANY_KEY as a key code end here; their rows have no words and are not
        // listed. A curses key added to a listed row needs a case above, or it works but is
        // missing from the list.
        default: return "";
        }
    }
    // These must be caught before the test for codes under 32, which would call Tab (9) Ctrl-I,
    // Enter (10 and 13) Ctrl-J and Ctrl-M, and Esc (27) Ctrl-[.
    switch (key.code) {
    case L'\n':
    case L'\r': return "Enter";
    case 127:
    case 8: return "Backspace";
    case L' ': return "Space";
    case TAB: return "Tab";
    case ESCAPE: return "Esc";
    case ANY_KEY: return "letters";
    default: break;
    }
    // Code 1 is Ctrl-A, so 14 gives 'A' + 13, "Ctrl-N".
    if (key.code < 32) return std::string("Ctrl-") + static_cast<char>('A' + key.code - 1);
    // All ten digits get this one name, which key_names() then lists once.
    if (key.code >= L'0' && key.code <= L'9') return "0 to 9";
    // One char is enough while the table's other characters are ASCII; a wider one would need
    // encoding here.
    return std::string(1, static_cast<char>(key.code));
}

} // namespace

// Both pointers are into the constant table and stay good for the whole run. The rows of a screen
// stand together, and key_lines() relies on that to give each screen a single heading.
const KeyRow* key_rows_begin() { return std::begin(KEY_ROWS); }
const KeyRow* key_rows_end() { return std::end(KEY_ROWS); }

// The first match wins. On KEYS, `q` finds QUIT before the last row's ANY_KEY, while `x` falls
// through to that row and leaves. KEY_MOUSE has a NONE row of its own there, ahead of ANY_KEY, so
// that a click does not close the screen.
Action key_action(Screen screen, wint_t key, bool is_key) {
    const KeyRow* row = std::find_if(std::begin(KEY_ROWS), std::end(KEY_ROWS), [&](const KeyRow& known) {
        return known.screen == screen && row_has(known, key, is_key);
    });
    // NONE therefore means either no row or a row that says to do nothing; a caller cannot tell
    // which.
    return row == std::end(KEY_ROWS) ? Action::NONE : row->action;
}

// Names come in the table's order, so the first key of a row is the one read first. BACK on a
// topic has four keys and gives "Backspace, l": the curses key, 127 and 8 share a name.
std::string key_names(const KeyRow& row) {
    std::string names;
    for (const KeyCode& key : row.keys) {
        if (key.code == 0 && !key.is_key) break;
        std::string name = name_of(key);
        // Both sides are wrapped in separators so that only a whole name counts as a repeat: a
        // bare search would find "n" inside "Down" and drop it.
        if (name.empty() || (", " + names + ", ").find(", " + name + ", ") != std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// The switch has no default, so a compiler that checks enum switches can point out a Screen added
// without a heading.
const char* screen_heading(Screen screen) {
    switch (screen) {
    case Screen::TOPIC: return "In a topic";
    case Screen::LIST: return "In the list of topics";
    case Screen::RESULTS: return "In a search of every topic";
    case Screen::KEYS: return "In this list of keys";
    case Screen::PROMPT: return "In the prompt for a word (/ and s; / in the list)";
    }
    return "";
}
