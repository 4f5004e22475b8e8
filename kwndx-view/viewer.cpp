#include "kwndx-view/viewer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kwndx-view/key_table.h"
#include "kwndx-view/keys_screen.h"
#include "kwndx-view/list_screens.h"
#include "kwndx-view/screen_draw.h"
#include "kwndx-view/step_keys.h"
#include "kwndx-view/terminal.h"
#include "kwndx-view/topic_screen.h"
#include "kwndx-view/viewer_reopen.h"
#include "readers/help_names.h"
#include "readers/typed_word.h"

namespace {

constexpr int WHEEL_ROWS = 3;
// A file that changes each time it is opened again (a rewrite that goes
// on) ends the viewer after these many openings with no key between.
constexpr int MOST_REOPENS_UNREAD = 3;
// A help opened from its index alone is judged once no key has come for
// this long, as the reader reads.
constexpr int STILL_BEFORE_JUDGING_MS = 100;

// What the status line tells where no message is due: the index's state,
// else the hint that the help is not UTF-8.
std::string standing_note(const Viewer& viewer) {
    if (!viewer.help.warning.empty()) return viewer.help.warning;
    bool not_utf8 = viewer.help.not_utf8 || viewer.topic.lines.not_utf8;
    if (not_utf8 && viewer.help.charset == nullptr) return not_utf8_hint(viewer.help.file_name);
    return "";
}

// The note for the screen about to be drawn; `fresh` where the key just
// pressed left it, rather than the standing one.
std::string take_note(Viewer& viewer, bool& fresh) {
    fresh = !viewer.note.empty();
    std::string note = fresh ? viewer.note : standing_note(viewer);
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
    std::size_t going = step < 0 ? viewer.visiting - 1 : viewer.visiting + 1;
    const Visit& to = viewer.history[going];
    // Where the file changed, the place stays where it was: the help is
    // opened again, and the key done again there.
    int code = open_topic(viewer.topic, viewer.help, to.entry);
    if (code != KWNDX_OK) return fail(viewer, code);
    viewer.visiting = going;
    viewer.topic.top = to.top;
    scroll_topic(viewer.topic, 0);
}

// The next topic (1) or the one before (-1), in the file's order, as a
// new visit; the status line names it, or says there is none.
void step_topic(Viewer& viewer, int step) {
    int entry = viewer.topic.entry + step;
    if (entry < 0) return void(viewer.note = "this is the first topic");
    if (entry >= viewer.help.count) return void(viewer.note = "this is the last topic");
    visit(viewer, entry, 0);
    if (viewer.quit || viewer.reopen) return;
    viewer.note = "topic " + std::to_string(entry + 1) + " of " + std::to_string(viewer.help.count);
}

void open_list(Viewer& viewer, const std::string& filter, int entry) {
    viewer.list.filter = filter;
    int code = filter_topics(viewer.list, viewer.help, entry, list_rows(viewer.size));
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

// A prompt opened over the screen shown: its keys are the prompt's until
// Enter or Esc.
void open_word_prompt(Viewer& viewer, PromptFor purpose) {
    std::string word = purpose == PromptFor::FILTER ? viewer.list.filter : "";
    viewer.prompt = open_prompt(purpose, viewer.screen, viewer.words, word);
    viewer.screen = Screen::PROMPT;
}

void find_in_topic(Viewer& viewer, const std::string& word) {
    int code = search_topic(viewer.topic, word);
    if (code != KWNDX_OK) return fail(viewer, code);
    // A word with no match leaves the view where it was.
    find_match(viewer.topic, true, true, viewer.note);
}

void search_every_topic(Viewer& viewer, const std::string& word) {
    int code = search_all_topics(viewer.results, viewer.help, word, list_rows(viewer.size));
    if (code != KWNDX_OK) return fail(viewer, code);
    viewer.screen = Screen::RESULTS;
}

// The list narrowed to `filter`, the topic chosen kept where it still is.
void narrow_list(Viewer& viewer, const std::string& filter) {
    TopicList& list = viewer.list;
    if (list.filter == filter) return;
    int chosen = list.cursor.chosen >= 0 && list.cursor.chosen < static_cast<int>(list.entries.size())
                     ? list.entries[static_cast<std::size_t>(list.cursor.chosen)]
                     : -1;
    list.filter = filter;
    int code = filter_topics(list, viewer.help, chosen, list_rows(viewer.size));
    if (code != KWNDX_OK) fail(viewer, code);
}

void follow(Viewer& viewer, const Link& link) {
    if (link.entry < 0) return;
    visit(viewer, link.entry, 0);
}

void topic_mouse(Viewer& viewer) {
    Mouse event{};
    if (!read_mouse(event)) return;
    if (event.wheel != 0) return scroll_topic(viewer.topic, static_cast<std::int64_t>(event.wheel) * WHEEL_ROWS);
    if (event.click) follow(viewer, link_at(viewer.topic, event.row, event.column));
}

void topic_key(Viewer& viewer, Action action, wint_t key) {
    TopicView& topic = viewer.topic;
    // One pass over the rest of a huge topic: the status line says so
    // while it runs.
    bool whole = (action == Action::END && topic.count < 0) || action == Action::PERCENT ||
                 (action == Action::PERCENT_OR_PREVIOUS && topic.count >= 0);
    if (whole && topic_length(topic.lines, false) < 0 && viewer.terminal != nullptr) {
        draw_topic(topic, viewer.size, "finding the end of the topic...");
        refresh();
    }
    if (move_topic(topic, action, viewer.note, key)) return;
    switch (action) {
    // n and N with no word found: the next topic and the one before, as
    // in info; p without a count, the one before.
    case Action::NEXT_MATCH:
    case Action::NEXT_TOPIC: return step_topic(viewer, 1);
    case Action::PREVIOUS_MATCH:
    case Action::PERCENT_OR_PREVIOUS:
    case Action::PREVIOUS_TOPIC: return step_topic(viewer, -1);
    case Action::LEFT: return go_through_history(viewer, -1);
    case Action::RIGHT: return go_through_history(viewer, 1);
    case Action::ENTER:
        if (topic.selected.entry >= 0 && is_link_shown(topic, topic.selected)) return follow(viewer, topic.selected);
        return scroll_topic(topic, 1);
    case Action::BACK: return go_through_history(viewer, -1);
    case Action::FORWARD: return go_through_history(viewer, 1);
    case Action::MOUSE: return topic_mouse(viewer);
    case Action::KEYS: return show_keys(viewer);
    case Action::FIND: return open_word_prompt(viewer, PromptFor::FIND);
    case Action::SEARCH_ALL: return open_word_prompt(viewer, PromptFor::SEARCH_ALL);
    case Action::TOPIC_LIST: return open_list(viewer, "", topic.entry);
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

// The moves of the table that move a list's choice: whether `action` was one.
bool cursor_key(ListCursor& cursor, Action action, int rows) {
    Step step{};
    if (!step_of(action, step)) return false;
    move_cursor(cursor, static_cast<int>(step_rows(step, rows, cursor.count)), rows);
    return true;
}

// A list's mouse: the wheel moves the choice, a click chooses and opens.
// The screen row clicked, or -1.
int list_mouse(ListCursor& cursor, int rows) {
    Mouse event{};
    if (!read_mouse(event)) return -1;
    if (event.wheel != 0) move_cursor(cursor, event.wheel * WHEEL_ROWS, rows);
    if (event.click) return event.row;
    return -1;
}

void list_key(Viewer& viewer, Action action) {
    TopicList& list = viewer.list;
    int rows = list_rows(viewer.size);
    if (cursor_key(list.cursor, action, rows)) return;
    if (action == Action::ENTER) return list_choose(viewer);
    if (action == Action::FIND) return open_word_prompt(viewer, PromptFor::FILTER);
    if (action == Action::LEAVE) return leave_list(viewer);
    if (action == Action::KEYS) return show_keys(viewer);
    if (action == Action::RESIZE) return set_cursor_count(list.cursor, list.cursor.count, rows);
    if (action == Action::MOUSE) {
        int row = list_mouse(list.cursor, rows);
        int entry = listed_at(list, row, rows);
        if (entry >= 0) visit(viewer, entry, 0);
    }
}

void open_result(Viewer& viewer, int index) {
    if (index < 0 || index >= static_cast<int>(viewer.results.rows.size())) return;
    const ResultRow& row = viewer.results.rows[static_cast<std::size_t>(index)];
    if (row.heading || row.kind != KWNDX_LINE_TEXT) return visit(viewer, row.entry, 0);
    // The topic at the line, the word marked in it as / would mark it.
    visit(viewer, row.entry, 0);
    if (viewer.quit || viewer.reopen) return;
    std::int64_t line = line_holding(viewer.topic.lines, row.offset);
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

void results_key(Viewer& viewer, Action action) {
    SearchResults& results = viewer.results;
    int rows = list_rows(viewer.size);
    if (cursor_key(results.cursor, action, rows)) return;
    if (action == Action::ENTER) return open_result(viewer, results.cursor.chosen);
    if (action == Action::LEAVE) return leave_results(viewer);
    if (action == Action::KEYS) return show_keys(viewer);
    if (action == Action::RESIZE) return set_cursor_count(results.cursor, results.cursor.count, rows);
    if (action == Action::MOUSE) {
        int index = result_at(results, list_mouse(results.cursor, rows), rows);
        if (index >= 0) open_result(viewer, index);
    }
}

void keys_key(Viewer& viewer, Action action) {
    int rows = static_cast<int>(key_screen_rows(viewer.size.columns).size());
    int most = std::max(0, rows - list_rows(viewer.size));
    // A narrower window holds more rows of keys: the first shown stays
    // within them.
    viewer.keys_first = std::min(viewer.keys_first, most);
    if (action == Action::LINE_DOWN) return void(viewer.keys_first = std::min(most, viewer.keys_first + 1));
    if (action == Action::LINE_UP) return void(viewer.keys_first = std::max(0, viewer.keys_first - 1));
    if (action == Action::LEAVE) viewer.screen = viewer.before_keys;
}

void screen_key(Viewer& viewer, Screen screen, Action action, wint_t key);

// The prompt's keys, RESIZE among them: a new size lays the screen under
// it out again.
void prompt_key(Viewer& viewer, Action action, wint_t key) {
    Prompt& prompt = viewer.prompt;
    if (action == Action::RESIZE) return screen_key(viewer, prompt.under, action, key);
    PromptEnd end = type_in_prompt(prompt, action, key, viewer.words);
    if (prompt.purpose == PromptFor::FILTER) {
        // The list narrows as the word is typed.
        narrow_list(viewer, prompt.word);
        if (end == PromptEnd::TYPING || viewer.quit || viewer.reopen) return;
        viewer.screen = Screen::LIST;
        if (end == PromptEnd::GIVEN) list_choose(viewer);
        return;
    }
    if (end == PromptEnd::TYPING) return;
    viewer.screen = prompt.under;
    if (end == PromptEnd::LEFT) return;
    std::string word = typed(viewer, prompt.word);
    if (prompt.purpose == PromptFor::FIND) return find_in_topic(viewer, word);
    search_every_topic(viewer, word);
}

void screen_key(Viewer& viewer, Screen screen, Action action, wint_t key) {
    // q quits from every screen whose table has it.
    if (action == Action::QUIT) return void(viewer.quit = true);
    switch (screen) {
    case Screen::TOPIC: return topic_key(viewer, action, key);
    case Screen::LIST: return list_key(viewer, action);
    case Screen::RESULTS: return results_key(viewer, action);
    case Screen::KEYS: return keys_key(viewer, action);
    case Screen::PROMPT: return prompt_key(viewer, action, key);
    }
}

void draw_screen(Viewer& viewer, Screen screen, const std::string& note, bool fresh) {
    switch (screen) {
    case Screen::TOPIC: return draw_topic(viewer.topic, viewer.size, note, fresh);
    case Screen::LIST: return draw_topic_list(viewer.list, viewer.help, note, viewer.size);
    case Screen::RESULTS: return draw_search_results(viewer.results, viewer.help, note, viewer.size);
    case Screen::KEYS: return draw_keys(viewer.keys_first, viewer.size);
    case Screen::PROMPT:
        // The screen it was opened over, then the prompt on its last line.
        draw_screen(viewer, viewer.prompt.under, note, fresh);
        return draw_prompt(viewer.prompt, viewer.size);
    }
}

void draw(Viewer& viewer) {
    bool fresh = false;
    std::string note = take_note(viewer, fresh);
    draw_screen(viewer, viewer.screen, note, fresh);
    refresh();
}

// Opens the message file again after it changed in place, and shows
// what kwndx-view's reopening found: the topic, the list where the topic
// is gone. False where the file can no longer be opened.
bool reopen_help(Viewer& viewer) {
    int code = KWNDX_OK;
    // A help opened from its index alone and found stale since: the file
    // did not change, and the status line tells the index's state.
    bool quietly = !viewer.help.judged;
    switch (reopen_viewer_help(viewer, code, quietly)) {
    case Reopened::CANNOT_OPEN: return false;
    case Reopened::TOPIC_GONE: open_list(viewer, "", -1); break;
    case Reopened::TOPIC_FAILED: fail(viewer, code); break;
    case Reopened::AT_TOPIC: break;
    }
    return !viewer.quit;
}

// After the first screen of a help opened from its index alone: one pass
// over the message file tells whether the index is up to date. Where it
// is not, the help is opened again, judged, the place kept by keyword.
void take_verdict(Viewer& viewer, bool up_to_date) {
    if (up_to_date) {
        viewer.help.judged = true;
        return;
    }
    viewer.reopen = true;
}

// The pass, in the background where it can be: the keys go on meanwhile.
void judge(Viewer& viewer) {
    if (viewer.judge.answer >= 0 || start_judge(viewer.judge, *viewer.request)) return;
    bool up_to_date = false;
    int code = judge_view_help(*viewer.request, up_to_date);
    take_verdict(viewer, code == KWNDX_OK && up_to_date);
}

// The topic `keyword` names, from a help opened from its index alone:
// whether it is shown. Where the lookup does not find it at once, or its
// entry is not in place, the help is judged first, as the list needs it.
bool start_at_topic(Viewer& viewer, const char* keyword) {
    std::string word = typed(viewer, keyword);
    kwndx_match match{};
    match.size = sizeof match;
    int code = kwndx_find(viewer.help.help, word.data(), word.size(), &match);
    if (code != KWNDX_OK) return false;
    viewer.note = loose_match_note(match.how, viewer.help.keyword[match.entry], keyword);
    std::string note = viewer.note;
    visit(viewer, match.entry, 0);
    if (viewer.reopen || viewer.quit) {
        viewer.reopen = false;
        viewer.quit = false;
        viewer.failure = KWNDX_OK;
        viewer.note.clear();
        return false;
    }
    viewer.note = note;
    return true;
}

} // namespace

void set_viewer_size(Viewer& viewer, const ScreenSize& size) {
    viewer.size = size;
    viewer.topic.size = size;
}

void start_viewer(Viewer& viewer, const char* keyword) {
    viewer.topic.size = viewer.size;
    if (keyword != nullptr && !viewer.help.judged) {
        if (start_at_topic(viewer, keyword)) return;
        int code = KWNDX_OK;
        if (reopen_viewer_help(viewer, code, true) == Reopened::CANNOT_OPEN) {
            viewer.failure = KWNDX_ERROR_STALE;
            viewer.quit = true;
            return;
        }
    }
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

void take_key(Viewer& viewer, wint_t key, bool is_key) {
    if (message_file_changed(viewer.help)) {
        viewer.reopen = true;
        viewer.replay = HeldKey{true, key, is_key};
        return;
    }
    Action action = key_action(viewer.screen, key, is_key);
    if (action == Action::RESIZE && viewer.terminal != nullptr) set_viewer_size(viewer, terminal_size());
    if (action == Action::REDRAW) {
        if (viewer.terminal != nullptr) redraw_whole_screen();
        return;
    }
    press_key(viewer, key, is_key);
    // The key met the change while it read the file: done again there.
    if (viewer.reopen) viewer.replay = HeldKey{true, key, is_key};
}

bool reopen_viewer(Viewer& viewer) {
    viewer.reopen = false;
    // The help is opened judged: a judgement of the file before is moot.
    stop_judge(viewer.judge);
    ++viewer.reopened_unread;
    int failure = viewer.failure;
    HeldKey replay = viewer.replay;
    viewer.replay = HeldKey{};
    if (!reopen_help(viewer)) {
        // It can no longer be read: the viewer ends, and says why.
        viewer.failure = failure == KWNDX_OK ? KWNDX_ERROR_STALE : failure;
        viewer.quit = true;
        return false;
    }
    // Where the topic is gone, the list says so, and the key is not done.
    if (!replay.held || viewer.screen != Screen::TOPIC) return true;
    std::string told = viewer.note;
    viewer.note.clear();
    take_key(viewer, replay.key, replay.is_key);
    if (!told.empty()) viewer.note = viewer.note.empty() ? told : told + "; " + viewer.note;
    return !viewer.quit;
}

namespace {

// Waits for the next key, judging the help meanwhile: false where the
// viewer is to end, or, with `reopen` set, where the judgement found the
// index stale. The screen stays as drawn, its note too.
bool wait_for_key(Viewer& viewer, wint_t& key, bool& is_key) {
    for (;;) {
        // The judgement waits for the keys to be still a moment: keys typed
        // at once on opening (G, a search) take no core from it.
        bool unjudged = !viewer.help.judged && viewer.judge.answer < 0;
        let_judge_go(viewer.judge);
        Input input =
            next_key(*viewer.terminal, viewer.judge.answer, unjudged ? STILL_BEFORE_JUDGING_MS : -1, key, is_key);
        switch (input) {
        case Input::END: return false;
        case Input::STILL: judge(viewer); break;
        case Input::ANSWER: take_verdict(viewer, take_judgement(viewer.judge)); break;
        case Input::KEY: hold_judge(viewer.judge); return true;
        }
        if (viewer.reopen) return true;
    }
}

} // namespace

void run_viewer(Viewer& viewer) {
    while (!viewer.quit) {
        // Where the help cannot be opened again, `quit` ends the loop.
        if (viewer.reopen) {
            reopen_viewer(viewer);
            continue;
        }
        draw(viewer);
        if (viewer.topic.lines.error != KWNDX_OK) {
            fail(viewer, viewer.topic.lines.error);
            continue;
        }
        wint_t key = 0;
        bool is_key = false;
        if (!wait_for_key(viewer, key, is_key)) break;
        if (viewer.reopen) continue;
        viewer.reopened_unread = 0;
        take_key(viewer, key, is_key);
    }
    stop_judge(viewer.judge);
}

void press_key(Viewer& viewer, wint_t key, bool is_key) {
    screen_key(viewer, viewer.screen, key_action(viewer.screen, key, is_key), key);
}
