#include "kwndx-view/topic_view.h"

#include <algorithm>
#include <cstring>

#include "kwndx-view/screen_fit.h"
#include "kwndx-view/screen_text.h"
#include "kwndx-view/step_keys.h"
#include "kwndx-view/text_marks.h"

namespace {

// Lines looked through for the next link before the search gives up: a
// huge topic without one is not read to its end for a key.
constexpr std::int64_t LINK_REACH = 10000;

// The cache's slot for the line that begins at `line`: lines' starts are
// spread over the slots by a multiplicative hash.
CachedLine& slot_of(TopicView& view, std::int64_t line) {
    std::uint64_t spread = static_cast<std::uint64_t>(line) * 0x9E3779B97F4A7C15ULL;
    return view.cache[(spread >> 32) % LINES_CACHED];
}

const CachedLine* cached(TopicView& view, std::int64_t line) {
    if (view.width != view.size.columns) forget_rows(view);
    if (line < 0) return nullptr;
    CachedLine& slot = slot_of(view, line);
    if (slot.line == line) return &slot;
    slot.line = -1;
    if (!line_text(view.lines, line, slot.text, slot.end)) return nullptr;
    std::vector<Cell> cells;
    text_cells(slot.text, cells);
    wrap_cells(cells, view.size.columns, view.chop, slot.rows);
    slot.line = line;
    return &slot;
}

int rows_of(TopicView& view, std::int64_t line) {
    const CachedLine* got = cached(view, line);
    return got == nullptr ? 0 : static_cast<int>(got->rows.size());
}

// Where the line after the one that begins at `line` begins, -1 past the
// last.
std::int64_t line_after(TopicView& view, std::int64_t line) {
    const CachedLine* got = cached(view, line);
    if (got == nullptr || cached(view, got->end) == nullptr) return -1;
    return got->end;
}

// Where the line before it begins, -1 before the first.
std::int64_t line_before(TopicView& view, std::int64_t line) {
    return line > 0 ? line_holding(view.lines, line - 1) : -1;
}

bool next_row(TopicView& view, TextPlace& place) {
    int rows = rows_of(view, place.line);
    if (place.row + 1 < rows) {
        ++place.row;
        return true;
    }
    std::int64_t next = line_after(view, place.line);
    if (next < 0) return false;
    place.line = next;
    place.row = 0;
    return true;
}

bool previous_row(TopicView& view, TextPlace& place) {
    if (place.row > 0) {
        --place.row;
        return true;
    }
    std::int64_t before = line_before(view, place.line);
    int rows = rows_of(view, before);
    if (rows == 0) return false;
    place.line = before;
    place.row = rows - 1;
    return true;
}

// Rows from `place` on, counted up to `limit`.
int rows_below(TopicView& view, TextPlace place, int limit) {
    if (rows_of(view, place.line) == 0) return 0;
    int count = 1;
    while (count < limit && next_row(view, place)) ++count;
    return count;
}

// The view never shows less than a screenful where the text has one: its
// end stays at the bottom.
void keep_screen_full(TopicView& view) {
    int rows = body_rows(view.size);
    int below = rows_below(view, view.top, rows);
    while (below < rows && previous_row(view, view.top)) ++below;
}

// The row of the line's text that holds byte `byte`.
int row_holding(const CachedLine& line, std::uint32_t byte) {
    std::vector<Cell> cells;
    text_cells(line.text, cells);
    int row = 0;
    for (std::size_t r = 1; r < line.rows.size(); ++r)
        if (line.rows[r] < cells.size() && cells[line.rows[r]].byte <= byte) row = static_cast<int>(r);
    return row;
}

void show_place(TopicView& view, std::int64_t line, std::uint32_t byte) {
    const CachedLine* got = cached(view, line);
    if (got == nullptr) return;
    view.top = TextPlace{line, row_holding(*got, byte)};
    keep_screen_full(view);
}

} // namespace

std::string position_words(TopicView& view) {
    if (view.lines.length == 0) return "empty";
    int rows = body_rows(view.size);
    bool at_start = view.top.line == 0 && view.top.row == 0;
    bool at_end = rows_below(view, view.top, rows + 1) <= rows;
    if (at_start && at_end) return "All";
    if (at_start) return "Top";
    if (at_end) return "End";
    // Where neither the index nor the reading has told the end, as less,
    // no share.
    std::int64_t length = topic_length(view.lines, false);
    if (length <= 0) return "";
    return std::to_string(view.top.line * 100 / length) + "%";
}

int open_topic(TopicView& view, const ViewHelp& help, int entry) {
    close_topic(view);
    view.help = &help;
    // The topic's range waits for a search, which needs it; the lines
    // find its end as they are read.
    kwndx_entry found{};
    int code = kwndx_get_entry(help.help, entry, &found);
    view.start = found.position;
    view.end = -1;
    if (code == KWNDX_OK) code = topic_lines_open(view.lines, help.help, entry, help.charset == nullptr);
    view.match_line = -1;
    if (code != KWNDX_OK) return code;
    view.entry = entry;
    view.top = TextPlace{};
    view.selected = Link{};
    view.search.clear();
    view.matches.clear();
    view.count = -1;
    view.shift = 0;
    forget_rows(view);
    return KWNDX_OK;
}

void close_topic(TopicView& view) {
    topic_lines_close(view.lines);
    view.entry = -1;
    forget_rows(view);
}

void scroll_topic(TopicView& view, std::int64_t rows) {
    for (; rows > 0 && next_row(view, view.top); --rows) {
    }
    for (; rows < 0 && previous_row(view, view.top); ++rows) {
    }
    keep_screen_full(view);
}

void topic_home(TopicView& view) { view.top = TextPlace{}; }

void topic_end(TopicView& view) {
    std::int64_t last = line_holding(view.lines, topic_length(view.lines) - 1);
    if (last < 0) return;
    view.top = TextPlace{last, std::max(0, rows_of(view, last) - 1)};
    keep_screen_full(view);
}

void show_line(TopicView& view, std::int64_t line) {
    view.top = TextPlace{line, 0};
    keep_screen_full(view);
}

void show_place_again(TopicView& view, TextPlace place) {
    std::int64_t line = line_holding(view.lines, place.line);
    view.top = TextPlace{std::max<std::int64_t>(line, 0), line == place.line ? place.row : 0};
    keep_screen_full(view);
}

namespace {

int take_match(const kwndx_search_match* match, void* context) {
    auto& view = *static_cast<TopicView*>(context);
    if (match->offset >= view.end) return 1; // past the topic: no need to read on
    if (match->kind == KWNDX_LINE_TEXT && match->offset >= view.start)
        view.matches.push_back(match->offset - view.start);
    return 0;
}

} // namespace

int search_topic(TopicView& view, const std::string& word) {
    view.search = word;
    view.matches.clear();
    view.match_line = -1;
    if (view.end < 0) {
        int code = kwndx_topic_range(view.help->help, view.entry, &view.start, &view.end);
        if (code != KWNDX_OK) return code;
    }
    int code = kwndx_search(view.help->help, word.data(), word.size(), take_match, &view);
    return code == KWNDX_ERROR_STOPPED ? KWNDX_OK : code;
}

bool next_match(TopicView& view, bool forward, bool from_top) {
    // From the match last shown while it is on the screen (the end of the
    // text may keep it below the top), else from the screen's top.
    std::int64_t last = last_line_shown(view);
    bool on_screen = view.match_line >= view.top.line && view.match_line <= last;
    std::int64_t from = on_screen ? view.match_line : view.top.line;
    if (from_top && !on_screen) --from;
    std::int64_t found = -1;
    if (forward) {
        for (std::int64_t offset : view.matches) {
            std::int64_t line = line_holding(view.lines, offset);
            if (line > from) {
                found = line;
                break;
            }
        }
    } else {
        for (auto at = view.matches.rbegin(); at != view.matches.rend() && found < 0; ++at) {
            std::int64_t line = line_holding(view.lines, *at);
            if (line < from) found = line;
        }
    }
    if (found < 0) return false;
    view.match_line = found;
    if (found < view.top.line || found > last || last < 0) show_line(view, found);
    return true;
}

bool next_link(TopicView& view, bool forward) {
    bool chosen = view.selected.entry >= 0;
    // Without a link chosen: the first from the screen's top, or the last
    // from its bottom.
    std::int64_t line = chosen ? view.selected.line : forward ? view.top.line : last_line_shown(view);
    std::uint32_t after = chosen ? view.selected.byte : 0;
    for (std::int64_t step = 0; step < LINK_REACH && line >= 0;
         ++step, line = forward ? line_after(view, line) : line_before(view, line)) {
        const CachedLine* got = cached(view, line);
        if (got == nullptr) break;
        std::vector<Link> links = links_in(*view.help, got->text, line);
        if (!forward) std::reverse(links.begin(), links.end());
        for (const Link& link : links) {
            bool same_line = chosen && line == view.selected.line;
            if (same_line && (forward ? link.byte <= after : link.byte >= after)) continue;
            // Without a link chosen, the first from the top of the screen.
            if (!chosen && step == 0 && forward) {
                int row = row_holding(*got, link.byte);
                if (row < view.top.row) continue;
            }
            view.selected = link;
            if (!is_link_shown(view, link)) show_place(view, link.line, link.byte);
            return true;
        }
    }
    return false;
}

std::int64_t last_line_shown(TopicView& view) {
    if (rows_of(view, view.top.line) == 0) return -1;
    TextPlace place = view.top;
    for (int row = 1; row < body_rows(view.size) && next_row(view, place); ++row) {
    }
    return place.line;
}

bool is_link_shown(TopicView& view, const Link& link) {
    const CachedLine* got = cached(view, link.line);
    if (got == nullptr) return false;
    TextPlace at{link.line, row_holding(*got, link.byte)};
    if (at.line < view.top.line || (at.line == view.top.line && at.row < view.top.row)) return false;
    TextPlace place = view.top;
    for (int row = 0; row < body_rows(view.size); ++row) {
        if (place.line == at.line && place.row == at.row) return true;
        if (!next_row(view, place)) return false;
    }
    return false;
}

const CachedLine* topic_line(TopicView& view, std::int64_t line) { return cached(view, line); }

Link link_at(const TopicView& view, int row, int column) {
    auto drawn = std::find_if(view.drawn.begin(), view.drawn.end(), [&](const DrawnLink& link) {
        return link.screen_row == row && column >= link.first_column && column < link.last_column;
    });
    return drawn == view.drawn.end() ? Link{} : drawn->link;
}

void forget_rows(TopicView& view) {
    for (CachedLine& line : view.cache) line.line = -1;
    view.width = view.size.columns;
}

namespace {

// The first match, or the last, after a search ran past the end (or the
// start): as a search in info wraps.
bool wrap_to_match(TopicView& view, bool forward) {
    if (view.matches.empty()) return false;
    std::int64_t line = line_holding(view.lines, forward ? view.matches.front() : view.matches.back());
    view.match_line = line;
    show_line(view, line);
    return true;
}

// The widest of the lines on the screen, in columns.
int widest_shown(TopicView& view) {
    int widest = 0;
    std::int64_t last = last_line_shown(view);
    for (std::int64_t line = view.top.line; line <= last && line >= 0; line = line_after(view, line)) {
        const CachedLine* got = cached(view, line);
        if (got == nullptr) break;
        widest = std::max(widest, columns_of(got->text));
    }
    return widest;
}

// Chopped lines, half a window sideways; false where the lines are wrapped
// (the key then goes through the history).
bool shift_sideways(TopicView& view, bool right, std::string& note) {
    if (!view.chop) return false;
    int half = std::max(1, view.size.columns / 2);
    if (!right) {
        if (view.shift == 0) note = "at the left edge";
        view.shift = std::max(0, view.shift - half);
        return true;
    }
    if (view.shift + view.size.columns >= widest_shown(view)) {
        note = "nothing further right";
        return true;
    }
    view.shift += half;
    return true;
}

// Line `number` (from 1, as a person counts them) at the top, or the
// last line where the topic has fewer.
void go_to_line(TopicView& view, std::int64_t number) {
    if (number <= 1) return topic_home(view);
    std::int64_t line = numbered_line(view.lines, number - 1);
    if (line < 0) return topic_end(view);
    show_line(view, line);
}

// As less: the line that holds the byte that far into the topic.
void go_to_share(TopicView& view, std::int64_t percent) {
    std::int64_t length = topic_length(view.lines);
    std::int64_t line = line_holding(view.lines, std::min<std::int64_t>(percent, 100) * length / 100);
    if (line >= 0) show_line(view, line);
}

bool add_digit(TopicView& view, wint_t key) {
    if (key < L'0' || key > L'9') return true;
    std::int64_t digit = static_cast<std::int64_t>(key - L'0');
    // Past twelve digits a count means nothing more.
    if (view.count < 100000000000) view.count = std::max<std::int64_t>(view.count, 0) * 10 + digit;
    return true;
}

} // namespace

bool find_match(TopicView& view, bool forward, bool from_top, std::string& note) {
    if (view.search.empty()) {
        note = "no word to find: / finds one";
        return false;
    }
    if (view.matches.empty()) {
        note = "not in this topic: " + view.search;
        return false;
    }
    if (next_match(view, forward, from_top)) return true;
    wrap_to_match(view, forward);
    note = forward ? "search wrapped to the first match" : "search wrapped to the last match";
    return true;
}

bool move_topic(TopicView& view, Action action, std::string& note, wint_t key) {
    if (action == Action::COUNT) return add_digit(view, key);
    // A count is for the move that follows it alone, whatever that is; a
    // resize leaves it as it is.
    std::int64_t count = view.count;
    if (action != Action::RESIZE) view.count = -1;
    if (action == Action::DROP_COUNT) return true;
    Step step{};
    if (action != Action::START && action != Action::END && step_of(action, step)) {
        // With a count, as in less: that many lines, whatever the step.
        std::int64_t rows = step_rows(step, body_rows(view.size), 0);
        if (count >= 0) rows = rows < 0 ? -count : count;
        scroll_topic(view, rows);
        return true;
    }
    switch (action) {
    case Action::START:
    case Action::END:
        if (count >= 0) {
            go_to_line(view, count);
        } else if (action == Action::START) {
            topic_home(view);
        } else {
            topic_end(view);
        }
        return true;
    case Action::PERCENT: go_to_share(view, std::max<std::int64_t>(count, 0)); return true;
    // p with a count is less's percent; alone, the topic before: the viewer's.
    case Action::PERCENT_OR_PREVIOUS:
        if (count < 0) return false;
        go_to_share(view, count);
        return true;
    case Action::NEXT_LINK:
    case Action::PREVIOUS_LINK: {
        bool forward = action == Action::NEXT_LINK;
        if (!next_link(view, forward)) note = forward ? "no link further on" : "no link before";
        return true;
    }
    // n and N with no word found are the next topic and the one before, as
    // in info: the viewer's.
    case Action::NEXT_MATCH:
    case Action::PREVIOUS_MATCH:
        if (view.search.empty()) return false;
        find_match(view, action == Action::NEXT_MATCH, false, note);
        return true;
    case Action::LEFT:
    case Action::RIGHT: return shift_sideways(view, action == Action::RIGHT, note);
    case Action::CHOP:
        view.chop = !view.chop;
        view.shift = 0;
        [[fallthrough]];
    case Action::RESIZE:
        forget_rows(view);
        scroll_topic(view, 0);
        return true;
    default: return false;
    }
}
