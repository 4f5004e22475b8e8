#include "kwndx-view/viewer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curses.h>

#include "kwndx-view/keys_screen.h"
#include "kwndx-view/screen_draw.h"
#include "kwndx-view/step_keys.h"
#include "kwndx-view/terminal.h"
#include "kwndx-view/viewer_reopen.h"
#include "readers/help_names.h"
#include "readers/typed_word.h"

namespace {

constexpr wint_t ESCAPE = 27;
constexpr wint_t TAB = 9;
constexpr int WHEEL_ROWS = 3;
// A file that changes each time it is opened again (a rewrite that goes
// on) ends the viewer after these many openings with no key between.
constexpr int MOST_REOPENS_UNREAD = 3;

bool is_enter(wint_t key, bool is_key) { return is_key ? key == KEY_ENTER : key == L'\n' || key == L'\r'; }

bool is_backspace(wint_t key, bool is_key) { return is_key ? key == KEY_BACKSPACE : key == 127 || key == 8; }

// What the status line tells where no message is due: the index's state,
// else the hint that the help is not UTF-8.
std::string standing_note(const Viewer& viewer) {
    if (!viewer.help.warning.empty()) return viewer.help.warning;
    bool not_utf8 = viewer.help.not_utf8 || viewer.topic.lines.not_utf8;
    if (not_utf8 && viewer.help.charset == nullptr) return not_utf8_hint(viewer.help.file_name);
    return "";
}

std::string take_note(Viewer& viewer) {
    std::string note = viewer.note.empty() ? standing_note(viewer) : viewer.note;
    viewer.note.clear();
    return note;
}

void fail(Viewer& viewer, int code) {
    viewer.failure = code;
    viewer.failure_errno = errno;
    // A file changed in place (rewritten, or cut short) is read again
    // rather than ending the viewer: the reader keeps their place.
    if (code == KWNDX_ERROR_STALE && viewer.reopened_unread < MOST_REOPENS_UNREAD) {
        viewer.reopen = true;
        return;
    }
    viewer.quit = true;
}

// Opens entry `entry` at line `line` as a new visit: what was visited
// after the one shown is forgotten, as a browser does.
void visit(Viewer& viewer, int entry, std::int64_t line) {
    if (viewer.topic.entry >= 0 && viewer.visiting < viewer.history.size()) {
        viewer.history[viewer.visiting].top = viewer.topic.top;
        viewer.history.resize(viewer.visiting + 1);
    }
    int code = open_topic(viewer.topic, viewer.help, entry);
    if (code != KWNDX_OK) return fail(viewer, code);
    show_line(viewer.topic, line);
    viewer.history.push_back(Visit{entry, viewer.topic.top});
    viewer.visiting = viewer.history.size() - 1;
    viewer.screen = Screen::TOPIC;
}

// Back (-1) or forward (1) in the history.
void go_through_history(Viewer& viewer, int step) {
    if (step < 0 && viewer.visiting == 0) return void(viewer.note = "no topic was visited before this one");
    if (step > 0 && viewer.visiting + 1 >= viewer.history.size())
        return void(viewer.note = "no topic to go forward to");
    viewer.history[viewer.visiting].top = viewer.topic.top;
    viewer.visiting = step < 0 ? viewer.visiting - 1 : viewer.visiting + 1;
    const Visit& to = viewer.history[viewer.visiting];
    int code = open_topic(viewer.topic, viewer.help, to.entry);
    if (code != KWNDX_OK) return fail(viewer, code);
    viewer.topic.top = to.top;
    scroll_topic(viewer.topic, 0);
}

void open_list(Viewer& viewer, const std::string& filter, int entry) {
    viewer.list.filter = filter;
    int code = filter_topics(viewer.list, viewer.help, entry);
    if (code != KWNDX_OK) return fail(viewer, code);
    viewer.screen = Screen::LIST;
}

void show_keys(Viewer& viewer) {
    viewer.before_keys = viewer.screen;
    viewer.keys_first = 0;
    viewer.screen = Screen::KEYS;
}

// A word typed at the terminal, as the library takes it.
std::string typed(const Viewer& viewer, const std::string& word) {
    std::string taken;
    return typed_word_for_help(word.c_str(), viewer.help.charset, taken) ? taken : word;
}

void find_in_topic(Viewer& viewer) {
    std::string word;
    if (!prompt_word("/", word)) return;
    word = typed(viewer, word);
    int code = search_topic(viewer.topic, word);
    if (code != KWNDX_OK) return fail(viewer, code);
    if (!next_match(viewer.topic, true, true)) viewer.note = "not in this topic: " + word;
}

void search_every_topic(Viewer& viewer) {
    std::string word;
    if (!prompt_word("Search all topics: ", word)) return;
    word = typed(viewer, word);
    int code = search_all_topics(viewer.results, viewer.help, word);
    if (code != KWNDX_OK) return fail(viewer, code);
    viewer.screen = Screen::RESULTS;
}

void follow(Viewer& viewer, const Link& link) {
    if (link.entry < 0) return;
    visit(viewer, link.entry, 0);
}

void topic_mouse(Viewer& viewer) {
    MEVENT event{};
    if (getmouse(&event) != OK) return;
    if ((event.bstate & BUTTON4_PRESSED) != 0) return scroll_topic(viewer.topic, -WHEEL_ROWS);
    if ((event.bstate & BUTTON5_PRESSED) != 0) return scroll_topic(viewer.topic, WHEEL_ROWS);
    if ((event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED)) != 0)
        follow(viewer, link_at(viewer.topic, event.y, event.x));
}

// The keys that move the view through the text: whether `key` was one.
// (End is the topic's own: it finds the lines first.)
bool scroll_key(TopicView& topic, wint_t key, bool is_key) {
    Step step{};
    if (!step_for_key(key, is_key, true, step) || step == Step::END) return false;
    if (step == Step::START) {
        topic_home(topic);
    } else {
        scroll_topic(topic, step_rows(step, body_rows(), 0));
    }
    return true;
}

void go_to_end(Viewer& viewer) {
    // One pass over the rest of a huge topic: the status line says so
    // while it runs.
    if (!viewer.topic.lines.complete) draw_topic(viewer.topic, "finding the end of the topic...");
    topic_end(viewer.topic);
}

void topic_key(Viewer& viewer, wint_t key, bool is_key) {
    TopicView& topic = viewer.topic;
    if (scroll_key(topic, key, is_key)) return;
    Step step{};
    if (step_for_key(key, is_key, true, step) && step == Step::END) return go_to_end(viewer);
    if (is_enter(key, is_key)) {
        if (topic.selected.entry >= 0 && is_link_drawn(topic, topic.selected)) return follow(viewer, topic.selected);
        return scroll_topic(topic, 1);
    }
    if (is_backspace(key, is_key) || (is_key && key == KEY_LEFT) || (!is_key && key == L'l'))
        return go_through_history(viewer, -1);
    if ((is_key && key == KEY_RIGHT) || (!is_key && key == L'L')) return go_through_history(viewer, 1);
    if (!is_key && key == TAB) {
        if (!next_link(topic, true)) viewer.note = "no link further on";
        return;
    }
    if (is_key && key == KEY_BTAB) {
        if (!next_link(topic, false)) viewer.note = "no link before";
        return;
    }
    if (is_key && key == KEY_MOUSE) return topic_mouse(viewer);
    if (is_key && key == KEY_RESIZE) return forget_rows(topic), scroll_topic(topic, 0);
    if (is_key && key == KEY_F(1)) return show_keys(viewer);
    if (is_key) return;
    switch (key) {
    case L'q': return void(viewer.quit = true);
    case L'?': return show_keys(viewer);
    case L'/': return find_in_topic(viewer);
    case L'n':
    case L'N':
        if (topic.search.empty()) return void(viewer.note = "no word to find: / finds one");
        if (!next_match(topic, key == L'n', false))
            viewer.note = key == L'n' ? "no match further on" : "no match before";
        return;
    case L's': return search_every_topic(viewer);
    case L't': return open_list(viewer, "", topic.entry);
    case L'c':
        topic.chop = !topic.chop;
        forget_rows(topic);
        return scroll_topic(topic, 0);
    default: return;
    }
}

void list_choose(Viewer& viewer) {
    int index = viewer.list.cursor.chosen;
    if (index < 0 || index >= static_cast<int>(viewer.list.entries.size())) return;
    visit(viewer, viewer.list.entries[static_cast<std::size_t>(index)], 0);
}

void leave_list(Viewer& viewer) {
    if (viewer.topic.entry >= 0) {
        viewer.screen = Screen::TOPIC;
    } else {
        viewer.quit = true;
    }
}

// Keys that move a list's choice: whether `key` was one. `letters`: j, k,
// Space and the like are moves, not a filter's letters.
bool cursor_key(ListCursor& cursor, wint_t key, bool is_key, bool letters) {
    Step step{};
    if (!step_for_key(key, is_key, letters, step)) return false;
    move_cursor(cursor, static_cast<int>(step_rows(step, list_rows(), cursor.count)), list_rows());
    return true;
}

// A list's mouse: the wheel moves the choice, a click chooses and opens.
// The screen row clicked, or -1.
int list_mouse(ListCursor& cursor) {
    MEVENT event{};
    if (getmouse(&event) != OK) return -1;
    if ((event.bstate & BUTTON4_PRESSED) != 0) move_cursor(cursor, -WHEEL_ROWS, list_rows());
    if ((event.bstate & BUTTON5_PRESSED) != 0) move_cursor(cursor, WHEEL_ROWS, list_rows());
    if ((event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED)) != 0) return event.y;
    return -1;
}

void list_key(Viewer& viewer, wint_t key, bool is_key) {
    TopicList& list = viewer.list;
    if (cursor_key(list.cursor, key, is_key, false)) return;
    if (is_enter(key, is_key)) return list_choose(viewer);
    if (!is_key && key == ESCAPE) return leave_list(viewer);
    if (is_key && key == KEY_F(1)) return show_keys(viewer);
    if (is_key && key == KEY_MOUSE) {
        int row = list_mouse(list.cursor);
        int entry = listed_at(list, row);
        if (entry >= 0) visit(viewer, entry, 0);
        return;
    }
    int chosen = list.cursor.chosen < static_cast<int>(list.entries.size())
                     ? list.entries[static_cast<std::size_t>(list.cursor.chosen)]
                     : -1;
    std::string before = list.filter;
    if (is_backspace(key, is_key)) remove_last_character(list.filter);
    if (!is_key && !is_backspace(key, is_key)) append_typed(list.filter, key);
    if (list.filter == before) return;
    int code = filter_topics(list, viewer.help, chosen);
    if (code != KWNDX_OK) fail(viewer, code);
}

void open_result(Viewer& viewer, int index) {
    if (index < 0 || index >= static_cast<int>(viewer.results.rows.size())) return;
    const ResultRow& row = viewer.results.rows[static_cast<std::size_t>(index)];
    if (row.heading || row.kind != KWNDX_LINE_TEXT) return visit(viewer, row.entry, 0);
    // The topic at the line, the word marked in it as / would mark it.
    visit(viewer, row.entry, 0);
    if (viewer.quit || viewer.reopen) return;
    std::int64_t line = line_at(viewer.topic.lines, row.offset);
    int code = search_topic(viewer.topic, viewer.results.word);
    if (code != KWNDX_OK) return fail(viewer, code);
    show_line(viewer.topic, line);
    viewer.topic.match_line = line;
    viewer.history.back().top = viewer.topic.top;
}

void leave_results(Viewer& viewer) {
    if (viewer.topic.entry >= 0) {
        viewer.screen = Screen::TOPIC;
    } else {
        open_list(viewer, viewer.list.filter, -1);
    }
}

void results_key(Viewer& viewer, wint_t key, bool is_key) {
    SearchResults& results = viewer.results;
    if (cursor_key(results.cursor, key, is_key, true)) return;
    if (is_enter(key, is_key)) return open_result(viewer, results.cursor.chosen);
    if (!is_key && (key == ESCAPE || key == L'q')) return leave_results(viewer);
    if ((is_key && key == KEY_F(1)) || (!is_key && key == L'?')) return show_keys(viewer);
    if (is_key && key == KEY_MOUSE) {
        int index = result_at(results, list_mouse(results.cursor));
        if (index >= 0) open_result(viewer, index);
    }
}

void keys_key(Viewer& viewer, wint_t key, bool is_key) {
    int most = std::max(0, key_rows() - (LINES - 2));
    if (is_key && key == KEY_DOWN) return void(viewer.keys_first = std::min(most, viewer.keys_first + 1));
    if (is_key && key == KEY_UP) return void(viewer.keys_first = std::max(0, viewer.keys_first - 1));
    if (is_key && (key == KEY_RESIZE || key == KEY_MOUSE)) return;
    viewer.screen = viewer.before_keys;
}

void draw(Viewer& viewer) {
    std::string note = take_note(viewer);
    switch (viewer.screen) {
    case Screen::TOPIC: curs_set(0); return draw_topic(viewer.topic, note);
    case Screen::LIST: return draw_topic_list(viewer.list, viewer.help, note);
    case Screen::RESULTS: return draw_search_results(viewer.results, viewer.help, note);
    case Screen::KEYS: return draw_keys(viewer.keys_first);
    }
}

// Opens the message file again after it changed in place, and shows
// what kwndx-view's reopening found: the topic, the list where the topic
// is gone. False where the file can no longer be opened.
bool reopen_help(Viewer& viewer) {
    int code = KWNDX_OK;
    switch (reopen_viewer_help(viewer, code)) {
    case Reopened::CANNOT_OPEN: return false;
    case Reopened::TOPIC_GONE: open_list(viewer, "", -1); break;
    case Reopened::TOPIC_FAILED: fail(viewer, code); break;
    case Reopened::AT_TOPIC: break;
    }
    return !viewer.quit;
}

} // namespace

void start_viewer(Viewer& viewer, const char* keyword) {
    if (keyword == nullptr) return open_list(viewer, "", -1);
    int candidates[KWNDX_MAX_ENTRIES];
    kwndx_match match{};
    match.size = sizeof match;
    match.candidates = candidates;
    match.room = KWNDX_MAX_ENTRIES;
    std::string word = typed(viewer, keyword);
    int code = kwndx_find(viewer.help.help, word.data(), word.size(), &match);
    if (code == KWNDX_ERROR_AMBIGUOUS || code == KWNDX_ERROR_NOT_FOUND || code == KWNDX_ERROR_STALE) {
        open_list(viewer, keyword, -1);
        viewer.note = code == KWNDX_ERROR_AMBIGUOUS
                          ? std::to_string(match.count) + " topics answer " + keyword + ": choose one"
                          : std::string("no topic \"") + keyword + "\" in " + viewer.request->files.index;
        return;
    }
    if (code != KWNDX_OK) return fail(viewer, code);
    const std::string& shown = viewer.help.keyword[match.entry];
    viewer.note = loose_match_note(match.how, shown, keyword);
    std::string note = viewer.note;
    visit(viewer, match.entry, 0);
    viewer.note = note;
}

void run_viewer(Viewer& viewer) {
    while (!viewer.quit) {
        if (viewer.reopen) {
            viewer.reopen = false;
            ++viewer.reopened_unread;
            int failure = viewer.failure;
            if (!reopen_help(viewer)) {
                // It can no longer be read: the viewer ends, and says why.
                viewer.failure = failure == KWNDX_OK ? KWNDX_ERROR_STALE : failure;
                viewer.quit = true;
                return;
            }
            continue;
        }
        draw(viewer);
        if (viewer.topic.lines.error != KWNDX_OK) {
            fail(viewer, viewer.topic.lines.error);
            continue;
        }
        wint_t key = 0;
        bool is_key = false;
        if (!next_key(key, is_key)) return;
        viewer.reopened_unread = 0;
        if (!is_key && key == control('l')) {
            clearok(curscr, TRUE);
            continue;
        }
        switch (viewer.screen) {
        case Screen::TOPIC: topic_key(viewer, key, is_key); break;
        case Screen::LIST: list_key(viewer, key, is_key); break;
        case Screen::RESULTS: results_key(viewer, key, is_key); break;
        case Screen::KEYS: keys_key(viewer, key, is_key); break;
        }
    }
}
