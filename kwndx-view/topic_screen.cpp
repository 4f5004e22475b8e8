#include "kwndx-view/topic_screen.h"

#include "kwndx-view/screen_draw.h"
#include "kwndx-view/text_marks.h"

namespace {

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

void draw_topic(TopicView& view, const std::string& note) {
    erase();
    curs_set(0);
    view.drawn.clear();
    draw_header(view);
    int last = body_rows(view.size);
    TextPlace place = view.top;
    for (int at = 1; at <= last;) {
        const CachedLine* line = topic_line(view, place.line);
        if (line == nullptr) break;
        at += draw_line(view, *line, place.row, at, last);
        ++place.line;
        place.row = 0;
    }
    draw_status(view, note);
    refresh();
}
