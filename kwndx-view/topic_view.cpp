#include "kwndx-view/topic_view.h"

#include <algorithm>
#include <cstring>

#include "kwndx-view/screen_draw.h"
#include "kwndx-view/text_marks.h"

namespace {

// Lines looked through for the next link before the search gives up: a
// huge topic without one is not read to its end for a key.
constexpr std::int64_t LINK_REACH = 10000;

const CachedLine* cached(TopicView& view, std::int64_t line) {
    if (view.width != COLS) forget_rows(view);
    if (line < 0) return nullptr;
    CachedLine& slot = view.cache[static_cast<std::size_t>(line) % LINES_CACHED];
    if (slot.line == line) return &slot;
    slot.line = -1;
    if (!line_text(view.lines, line, slot.text)) return nullptr;
    std::vector<Cell> cells;
    text_cells(slot.text, cells);
    wrap_cells(cells, COLS, view.chop, slot.rows);
    slot.line = line;
    return &slot;
}

int rows_of(TopicView& view, std::int64_t line) {
    const CachedLine* got = cached(view, line);
    return got == nullptr ? 0 : static_cast<int>(got->rows.size());
}

bool next_row(TopicView& view, TextPlace& place) {
    int rows = rows_of(view, place.line);
    if (place.row + 1 < rows) {
        ++place.row;
        return true;
    }
    if (rows_of(view, place.line + 1) == 0) return false;
    ++place.line;
    place.row = 0;
    return true;
}

bool previous_row(TopicView& view, TextPlace& place) {
    if (place.row > 0) {
        --place.row;
        return true;
    }
    int rows = rows_of(view, place.line - 1);
    if (rows == 0) return false;
    --place.line;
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
    int rows = body_rows();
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

std::string position_words(TopicView& view) {
    if (view.lines.length == 0) return "empty";
    int rows = body_rows();
    bool at_start = view.top.line == 0 && view.top.row == 0;
    bool at_end = rows_below(view, view.top, rows + 1) <= rows;
    if (at_start && at_end) return "All";
    if (at_start) return "Top";
    if (at_end) return "End";
    std::int64_t start = 0;
    std::int64_t finish = 0;
    if (!line_range(view.lines, view.top.line, start, finish)) return "";
    return std::to_string(start * 100 / view.lines.length) + "%";
}

void draw_header(const TopicView& view) {
    const ViewHelp& help = *view.help;
    fill_row(0, A_REVERSE);
    std::string place = "topic " + std::to_string(view.entry + 1) + " of " + std::to_string(help.count) + " ";
    int right = text_columns(place);
    int room = COLS - right - 1;
    int used = draw_text(0, 1, help.file_name, A_REVERSE, room);
    used += draw_text(0, 1 + used, "  ", A_REVERSE, room - used);
    used += draw_text(0, 1 + used, help.keyword[view.entry], A_REVERSE | A_BOLD, room - used);
    if (!help.title[view.entry].empty()) {
        used += draw_text(0, 1 + used, "  ", A_REVERSE, room - used);
        draw_text(0, 1 + used, help.title[view.entry], A_REVERSE, room - used);
    }
    if (right < COLS) draw_text(0, COLS - right, place, A_REVERSE, right);
}

void draw_status(TopicView& view, const std::string& note) {
    fill_row(LINES - 1, A_NORMAL);
    std::string position = position_words(view);
    int right = text_columns(position) + 1;
    const char* hint = "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back";
    attr_t attribute = note.empty() ? A_DIM : A_BOLD;
    draw_text(LINES - 1, 0, note.empty() ? std::string(hint) : note, attribute, COLS - right - 1);
    if (right <= COLS) draw_text(LINES - 1, COLS - right + 1, position, A_REVERSE, right);
}

// Where each link of a row is drawn, for a click: the columns of its cells
// among [from, to).
void note_drawn_links(TopicView& view, const std::vector<Cell>& cells, std::size_t from, std::size_t to,
                      const std::vector<Link>& links, int screen_row) {
    for (const Link& link : links) {
        int column = 0;
        int first = -1;
        int last = -1;
        for (std::size_t cell = from; cell < to; ++cell) {
            bool inside = cells[cell].byte >= link.byte && cells[cell].byte < link.byte + link.length;
            if (inside && first < 0) first = column;
            column += cells[cell].width;
            if (inside) last = column;
        }
        if (first >= 0) view.drawn.push_back(DrawnLink{screen_row, first, last, link});
    }
}

// Draws the rows of one line from row `first`, at the screen's row `at`;
// returns the screen rows used.
int draw_line(TopicView& view, const CachedLine& line, int first, int at, int last_screen_row) {
    std::vector<Cell> cells;
    text_cells(line.text, cells);
    std::vector<TextMark> marks = words_found(line.text, view.search);
    std::vector<Link> links = links_in(*view.help, line.text, line.line);
    auto attributes = [&](std::size_t cell) -> attr_t {
        attr_t attribute = A_NORMAL;
        std::uint32_t byte = cells[cell].byte;
        for (const Link& link : links) {
            if (byte < link.byte || byte >= link.byte + link.length) continue;
            attribute |= A_UNDERLINE;
            if (view.selected.line == link.line && view.selected.byte == link.byte) attribute |= A_BOLD | A_REVERSE;
        }
        if (is_marked(marks, byte)) attribute |= A_REVERSE;
        return attribute;
    };
    int used = 0;
    for (int row = first; row < static_cast<int>(line.rows.size()) && at + used <= last_screen_row; ++row, ++used) {
        std::size_t from = line.rows[static_cast<std::size_t>(row)];
        std::size_t to = static_cast<std::size_t>(row) + 1 < line.rows.size()
                             ? line.rows[static_cast<std::size_t>(row) + 1]
                             : cells.size();
        draw_cells(at + used, 0, cells, from, to, attributes);
        note_drawn_links(view, cells, from, to, links, at + used);
    }
    return used;
}

} // namespace

int open_topic(TopicView& view, const ViewHelp& help, int entry) {
    close_topic(view);
    view.help = &help;
    int code = kwndx_topic_range(help.help, entry, &view.start, &view.end);
    if (code == KWNDX_OK) code = topic_lines_open(view.lines, help.help, entry, help.charset == nullptr);
    view.match_line = -1;
    view.last_line_drawn = -1;
    if (code != KWNDX_OK) return code;
    view.entry = entry;
    view.top = TextPlace{};
    view.selected = Link{};
    view.search.clear();
    view.matches.clear();
    forget_rows(view);
    return KWNDX_OK;
}

void close_topic(TopicView& view) {
    topic_lines_close(view.lines);
    view.entry = -1;
    forget_rows(view);
}

int body_rows() { return std::max(1, LINES - 2); }

void draw_topic(TopicView& view, const std::string& note) {
    erase();
    view.drawn.clear();
    draw_header(view);
    int last = LINES - 2;
    TextPlace place = view.top;
    view.last_line_drawn = -1;
    for (int at = 1; at <= last;) {
        const CachedLine* line = cached(view, place.line);
        if (line == nullptr) break;
        at += draw_line(view, *line, place.row, at, last);
        view.last_line_drawn = place.line;
        ++place.line;
        place.row = 0;
    }
    draw_status(view, note);
    refresh();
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
    std::int64_t count = count_all_lines(view.lines);
    if (count == 0) return;
    view.top = TextPlace{count - 1, std::max(0, rows_of(view, count - 1) - 1)};
    keep_screen_full(view);
}

void show_line(TopicView& view, std::int64_t line) {
    view.top = TextPlace{line, 0};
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
    int code = kwndx_search(view.help->help, word.data(), word.size(), take_match, &view);
    return code == KWNDX_ERROR_STOPPED ? KWNDX_OK : code;
}

bool next_match(TopicView& view, bool forward, bool from_top) {
    // From the match last shown while it is on the screen (the end of the
    // text may keep it below the top), else from the screen's top.
    bool on_screen = view.match_line >= view.top.line && view.match_line <= view.last_line_drawn;
    std::int64_t from = on_screen ? view.match_line : view.top.line;
    if (from_top && !on_screen) --from;
    std::int64_t found = -1;
    if (forward) {
        for (std::int64_t offset : view.matches) {
            std::int64_t line = line_at(view.lines, offset);
            if (line > from) {
                found = line;
                break;
            }
        }
    } else {
        for (auto at = view.matches.rbegin(); at != view.matches.rend() && found < 0; ++at) {
            std::int64_t line = line_at(view.lines, *at);
            if (line < from) found = line;
        }
    }
    if (found < 0) return false;
    view.match_line = found;
    if (found < view.top.line || found > view.last_line_drawn || view.last_line_drawn < 0) show_line(view, found);
    return true;
}

bool next_link(TopicView& view, bool forward) {
    bool chosen = view.selected.entry >= 0;
    // Without a link chosen: the first from the screen's top, or the last
    // from its bottom.
    std::int64_t line = chosen ? view.selected.line : forward ? view.top.line : view.last_line_drawn;
    std::uint32_t after = chosen ? view.selected.byte : 0;
    for (std::int64_t step = 0; step < LINK_REACH && line >= 0; ++step, line += forward ? 1 : -1) {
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
            if (!is_link_drawn(view, link)) show_place(view, link.line, link.byte);
            return true;
        }
    }
    return false;
}

bool is_link_drawn(const TopicView& view, const Link& link) {
    return std::any_of(view.drawn.begin(), view.drawn.end(), [&](const DrawnLink& drawn) {
        return drawn.link.line == link.line && drawn.link.byte == link.byte;
    });
}

Link link_at(const TopicView& view, int row, int column) {
    auto drawn = std::find_if(view.drawn.begin(), view.drawn.end(), [&](const DrawnLink& link) {
        return link.screen_row == row && column >= link.first_column && column < link.last_column;
    });
    return drawn == view.drawn.end() ? Link{} : drawn->link;
}

void forget_rows(TopicView& view) {
    for (CachedLine& line : view.cache) line.line = -1;
    view.width = COLS;
}
