#include "kwndx-view/screen_fit.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "kwndx-view/screen_text.h"

namespace {

constexpr char ELLIPSIS[] = "\xE2\x80\xA6";
constexpr char GAP[] = "  "; // between two fields of a row
constexpr int GAP_COLUMNS = 2;
// Shorter than this, a path or a title says nothing: it goes whole.
constexpr int FEWEST_PATH_COLUMNS = 6;
constexpr int FEWEST_TITLE_COLUMNS = 4;
// A long path gives way to this before the title is cut.
constexpr int PATH_COLUMNS_BEFORE_TITLE = 16;

std::vector<Cell> cells_of(std::string_view text) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    return cells;
}

// The bytes of the first cells that fit in `columns`.
std::size_t head_bytes(std::string_view text, const std::vector<Cell>& cells, int columns) {
    int used = 0;
    for (const Cell& cell : cells) {
        if (used + cell.width > columns) return cell.byte;
        used += cell.width;
    }
    return text.size();
}

// Where the last cells that fit in `columns` begin.
std::size_t tail_start(std::string_view text, const std::vector<Cell>& cells, int columns) {
    int used = 0;
    std::size_t start = text.size();
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
        if (used + cell->width > columns) break;
        used += cell->width;
        start = cell->byte;
    }
    return start;
}

int joined_columns(const std::vector<std::string>& fields) {
    int columns = 0;
    int shown = 0;
    for (const std::string& field : fields) {
        if (field.empty()) continue;
        columns += columns_of(field) + (shown++ > 0 ? GAP_COLUMNS : 0);
    }
    return columns;
}

// The hint's items (two spaces apart), as many from the first as fit.
std::string fit_hint(std::string_view hint, int columns) {
    std::string fitted;
    std::size_t at = 0;
    while (at < hint.size()) {
        std::size_t end = hint.find(GAP, at);
        if (end == std::string_view::npos) end = hint.size();
        std::string item(hint.substr(at, end - at));
        std::string longer = fitted;
        if (!longer.empty()) longer += GAP;
        longer += item;
        if (columns_of(longer) > columns) break;
        fitted = longer;
        at = end + GAP_COLUMNS;
    }
    return fitted;
}

} // namespace

int columns_of(std::string_view text) {
    std::vector<Cell> cells = cells_of(text);
    return std::accumulate(cells.begin(), cells.end(), 0, [](int sum, const Cell& cell) { return sum + cell.width; });
}

std::string cut_end(std::string_view text, int columns) {
    if (columns_of(text) <= columns) return std::string(text);
    if (columns <= 0) return "";
    return std::string(text.substr(0, head_bytes(text, cells_of(text), columns - 1))) + ELLIPSIS;
}

std::string cut_middle(std::string_view text, int columns) {
    if (columns_of(text) <= columns) return std::string(text);
    if (columns <= 2) return cut_end(text, columns);
    std::vector<Cell> cells = cells_of(text);
    int tail = (columns - 1) * 2 / 3;
    int head = columns - 1 - tail;
    return std::string(text.substr(0, head_bytes(text, cells, head))) + ELLIPSIS +
           std::string(text.substr(tail_start(text, cells, tail)));
}

std::string fit_paths(const std::string& text, int columns) {
    // The words, each path with the columns it is cut to (or -1, whole);
    // each cut is made from the whole path, never from a cut one.
    struct Word {
        std::string_view text;
        int columns;
        int keep;
    };
    std::vector<Word> words;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(' ', at), text.size());
        std::string_view word(text.data() + at, end - at);
        words.push_back(Word{word, columns_of(word), -1});
        at = end + 1;
    }
    auto joined = [&] {
        std::string fitted;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i > 0) fitted += ' ';
            fitted += words[i].keep < 0 ? std::string(words[i].text) : cut_middle(words[i].text, words[i].keep);
        }
        return fitted;
    };
    // The longest path is cut, no shorter than the next longest, so that
    // two paths give way alike, until the text fits.
    for (std::string fitted = joined();; fitted = joined()) {
        int excess = columns_of(fitted) - columns;
        if (excess <= 0) return fitted;
        Word* longest = nullptr;
        int next_longest = FEWEST_PATH_COLUMNS;
        for (Word& word : words) {
            if (word.text.find('/') == std::string_view::npos) continue;
            int now = word.keep < 0 ? word.columns : word.keep;
            if (longest == nullptr || now > (longest->keep < 0 ? longest->columns : longest->keep)) {
                if (longest != nullptr)
                    next_longest = std::max(next_longest, longest->keep < 0 ? longest->columns : longest->keep);
                longest = &word;
            } else {
                next_longest = std::max(next_longest, now);
            }
        }
        if (longest == nullptr) return fitted;
        int now = longest->keep < 0 ? longest->columns : longest->keep;
        int keep = std::max({FEWEST_PATH_COLUMNS, now - excess, next_longest});
        if (keep >= now) keep = now - 1;
        if (keep < FEWEST_PATH_COLUMNS) return fitted;
        longest->keep = keep;
    }
}

std::vector<RowPiece> fit_header(const HeaderFields& fields, int width) {
    std::string file = fields.file;
    std::string keyword = fields.keyword;
    std::string title = fields.title;
    std::string place = "topic " + std::to_string(fields.entry + 1) + " of " + std::to_string(fields.count);
    // A space at either edge, and a gap before the place.
    auto room = [&](const std::string& without) {
        int left = joined_columns({file, keyword, title}) - columns_of(without);
        int right = place.empty() ? 0 : GAP_COLUMNS + columns_of(place);
        return width - 2 - left - right;
    };
    auto fits = [&] { return room("") >= 0; };
    // What says least gives way first: the path's middle, the title's end,
    // the place's words, the rest of the path, the place, the keyword.
    if (!fits()) file = cut_middle(file, std::max(room(file), std::min(columns_of(file), PATH_COLUMNS_BEFORE_TITLE)));
    if (!fits() && !title.empty()) title = room(title) >= FEWEST_TITLE_COLUMNS ? cut_end(title, room(title)) : "";
    if (!fits()) place = std::to_string(fields.entry + 1) + "/" + std::to_string(fields.count);
    if (!fits()) file = room(file) >= FEWEST_PATH_COLUMNS ? cut_middle(fields.file, room(file)) : "";
    if (!fits()) place.clear();
    if (!fits()) keyword = cut_end(keyword, width - 2);
    std::vector<RowPiece> pieces;
    int column = 1;
    for (auto [text, bold] : {std::pair{&file, false}, std::pair{&keyword, true}, std::pair{&title, false}}) {
        if (text->empty()) continue;
        pieces.push_back(RowPiece{*text, column, bold});
        column += columns_of(*text) + GAP_COLUMNS;
    }
    if (!place.empty()) pieces.push_back(RowPiece{place, width - 1 - columns_of(place), false});
    return pieces;
}

StatusRows fit_status(const std::string& note, bool fresh, std::string_view hint, const std::string& place, int width) {
    StatusRows rows;
    int place_columns = columns_of(place);
    int room = place.empty() ? width : width - place_columns - 2;
    // The note or the hint goes first, at 0; the place after it.
    if (!place.empty() && room >= 0) rows.last.push_back(RowPiece{place, width - place_columns, false});
    room = std::max(room, 0);
    auto show_hint = [&] {
        rows.hint = true;
        rows.last.insert(rows.last.begin(), RowPiece{fit_hint(hint, room), 0, false});
        return rows;
    };
    if (note.empty()) return show_hint();
    std::string fitted = fit_paths(note, room);
    if (columns_of(fitted) <= room) {
        rows.last.insert(rows.last.begin(), RowPiece{fitted, 0, true});
        return rows;
    }
    if (!fresh) return show_hint();
    // Over two rows: the row above whole, then the status line's room;
    // broken at a space where there is one.
    fitted = fit_paths(note, width + room - 1);
    std::vector<Cell> cells = cells_of(fitted);
    std::size_t first_end = head_bytes(fitted, cells, width);
    std::size_t rest = first_end;
    if (first_end < fitted.size()) {
        std::size_t space = fitted.rfind(' ', first_end);
        if (space != std::string::npos && space > 0) {
            first_end = space;
            rest = space + 1;
        }
    }
    rows.above.push_back(RowPiece{fitted.substr(0, first_end), 0, true});
    rows.last.insert(rows.last.begin(), RowPiece{cut_end(std::string_view(fitted).substr(rest), room), 0, true});
    return rows;
}

std::string row_text(const std::vector<RowPiece>& pieces, int width) {
    std::vector<RowPiece> sorted = pieces;
    std::sort(sorted.begin(), sorted.end(), [](const RowPiece& a, const RowPiece& b) { return a.column < b.column; });
    std::string row;
    int column = 0;
    for (const RowPiece& piece : sorted) {
        if (piece.text.empty() || piece.column < column || piece.column >= width) continue;
        row.append(static_cast<std::size_t>(piece.column - column), ' ');
        row += piece.text;
        column = piece.column + columns_of(piece.text);
    }
    return row;
}
