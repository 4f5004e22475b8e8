/*
 * Paints the topic screen from the view's state: a header in row 0, the topic's lines below it,
 * and the status at the bottom. draw_topic() starts at the view's top and follows each line's
 * `end` to the next line. draw_line() works out the marks and links of a whole line, then paints
 * those of its rows that fit. The same pass rebuilds `view.drawn`, the screen places of the links,
 * which hold only until the next drawing.
 */
#include "kwndx-view/topic_screen.h"

#include "kwndx-view/screen_draw.h"
#include "kwndx-view/screen_fit.h"
#include "kwndx-view/text_marks.h"

namespace {

constexpr char TOPIC_HINT[] = "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back";

void draw_pieces(int row, const std::vector<RowPiece>& pieces, attr_t attribute, attr_t bold, int columns) {
    for (const RowPiece& piece : pieces)
        draw_text(row, piece.column, piece.text, piece.bold ? bold : attribute, columns - piece.column);
}

void draw_header(const TopicView& view, const ScreenSize& size) {
    const ViewHelp& help = *view.help;
    fill_row(0, A_REVERSE, size.columns);
    HeaderFields fields{help.file_name, help.keyword[view.entry], help.title[view.entry], view.entry, help.count};
    draw_pieces(0, fit_header(fields, size.columns), A_REVERSE, A_REVERSE | A_BOLD, size.columns);
}

void draw_status(TopicView& view, const ScreenSize& size, const std::string& note, bool fresh) {
    std::string place = position_words(view);
    // A count being typed is what the status line shows.
    std::string shown = view.count >= 0 ? "count " + std::to_string(view.count) : note;
    // A count being typed passes as fresh whatever the caller says, since it stands in for the
    // note.
    StatusRows rows = fit_status(shown, fresh || view.count >= 0, TOPIC_HINT, place, size.columns);
    if (!rows.above.empty()) {
        fill_row(size.rows - 2, A_NORMAL, size.columns);
        draw_pieces(size.rows - 2, rows.above, A_BOLD, A_BOLD, size.columns);
    }
    fill_row(size.rows - 1, A_NORMAL, size.columns);
    // The note or the hint first, then the place.
    for (std::size_t i = 0; i < rows.last.size(); ++i) {
        const RowPiece& piece = rows.last[i];
        attr_t attribute = i > 0 ? A_REVERSE : rows.hint ? A_DIM : A_BOLD;
        draw_text(size.rows - 1, piece.column, piece.text, attribute, size.columns - piece.column);
    }
}

// Where each link of a row is drawn, for a click: the columns of its cells
// among [from, to).
void note_drawn_links(TopicView& view, const std::vector<Cell>& cells, std::size_t from, std::size_t to,
                      const std::vector<Link>& links, int screen_row) {
    // A link wrapped over two rows gets a record on each, both naming the whole link. `last` is
    // one past the link's final column: with cells of widths 1, 1 and 2 and a link on the last
    // two, the record says 1 to 4.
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
int draw_line(TopicView& view, const CachedLine& line, int first, int at, int last_screen_row, int columns) {
    std::vector<Cell> cells;
    text_cells(line.text, cells);
    // Marks and links are sought in the whole line, not row by row, so that a word split by
    // wrapping is still found and marked on both rows.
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
        // Attributes add up: a found word inside a link keeps its underline, but in the selected
        // link, already reversed, it does not stand out.
        if (is_marked(marks, byte)) attribute |= A_REVERSE;
        return attribute;
    };
    int used = 0;
    for (int row = first; row < static_cast<int>(line.rows.size()) && at + used <= last_screen_row; ++row, ++used) {
        // `rows` holds the index of each row's first cell: with rows {0, 80} and 100 cells, row 0
        // takes [0, 80) and row 1 [80, 100).
        std::size_t from = line.rows[static_cast<std::size_t>(row)];
        std::size_t to = static_cast<std::size_t>(row) + 1 < line.rows.size()
                             ? line.rows[static_cast<std::size_t>(row) + 1]
                             : cells.size();
        // Chopped lines scrolled sideways: the cells left of the window
        // are passed over (a wide character cut by its edge with them).
        for (int passed = 0; view.chop && from < to && passed < view.shift; ++from) passed += cells[from].width;
        // `from` is now past the cells scrolled away: a shift of 3 over widths 2, 2, 1 passes both
        // wide cells.
        draw_cells(at + used, 0, columns, cells, from, to, attributes);
        note_drawn_links(view, cells, from, to, links, at + used);
    }
    return used;
}

} // namespace

void draw_topic(TopicView& view, const ScreenSize& size, const std::string& note, bool fresh) {
    erase();
    curs_set(0);
    view.drawn.clear();
    draw_header(view, size);
    int last = body_rows(size);
    TextPlace place = view.top;
    for (int at = 1; at <= last;) {
        const CachedLine* line = topic_line(view, place.line);
        if (line == nullptr) break;
        // Only the top line can begin at a later row; those after it start from row 0.
        at += draw_line(view, *line, place.row, at, last, size.columns);
        place.line = line->end;
        place.row = 0;
    }
    // Drawn after the lines, as a status that needs a second row blanks and takes the one above
    // the last.
    draw_status(view, size, note, fresh);
}
