#include "kwndx-view/screen_text.h"

#include <cwchar>
#include <cwctype>

#include "platform/utf8.h"

namespace {

constexpr int TAB_STOP = 8;

// The code point of the valid sequence of `length` bytes.
char32_t decode(const unsigned char* bytes, std::size_t length) {
    if (length == 1) return bytes[0];
    char32_t point = bytes[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (bytes[i] & 0x3F);
    return point;
}

// How many columns the character takes, or -1 where the terminal must not
// be handed it: controls, what the locale cannot print, and the
// bidirectional controls that make text read otherwise than it is.
int columns(char32_t point, const unsigned char* bytes, std::size_t length) {
    if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return -1;
    if (utf8_is_bidi_control(bytes, length)) return -1;
    auto wide = static_cast<wchar_t>(point);
    if (std::iswprint(static_cast<wint_t>(wide)) == 0) return -1;
    return wcwidth(wide);
}

void add_cell(std::vector<Cell>& cells, wchar_t character, int width, std::size_t from, std::size_t to) {
    Cell cell;
    cell.text[0] = character;
    cell.width = static_cast<std::uint8_t>(width);
    cell.byte = static_cast<std::uint32_t>(from);
    cell.after = static_cast<std::uint32_t>(to);
    cells.push_back(cell);
}

// A mark that combines with the cell before it; where there is none, or
// no room in it, it stands alone as '?'.
void add_combining(std::vector<Cell>& cells, wchar_t mark, std::size_t from, std::size_t to) {
    if (!cells.empty() && cells.back().text[0] != L' ') {
        Cell& last = cells.back();
        for (std::size_t k = 1; k < 3; ++k) {
            if (last.text[k] != 0) continue;
            last.text[k] = mark;
            last.after = static_cast<std::uint32_t>(to);
            return;
        }
        last.after = static_cast<std::uint32_t>(to);
        return;
    }
    add_cell(cells, L'?', 1, from, to);
}

} // namespace

void text_cells(std::string_view text, std::vector<Cell>& cells) {
    cells.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    int column = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (bytes[i] == '\t') {
            do {
                add_cell(cells, L' ', 1, i, i + 1);
                ++column;
            } while (column % TAB_STOP != 0);
            ++i;
            continue;
        }
        std::size_t length = utf8_valid_length(bytes + i, text.size() - i);
        if (length == 0) {
            add_cell(cells, L'?', 1, i, i + 1);
            ++column;
            ++i;
            continue;
        }
        char32_t point = decode(bytes + i, length);
        int width = columns(point, bytes + i, length);
        if (width == 0) {
            add_combining(cells, static_cast<wchar_t>(point), i, i + length);
        } else {
            add_cell(cells, width < 0 ? L'?' : static_cast<wchar_t>(point), width < 0 ? 1 : width, i, i + length);
            column += width < 0 ? 1 : width;
        }
        i += length;
    }
}

void wrap_cells(const std::vector<Cell>& cells, int width, bool chop, std::vector<std::uint32_t>& rows) {
    rows.assign(1, 0);
    if (chop || width < 2) return;
    std::uint32_t start = 0;
    while (start < cells.size()) {
        int used = 0;
        std::uint32_t end = start;
        while (end < cells.size() && used + cells[end].width <= width) used += cells[end++].width;
        if (end == cells.size()) break;
        // Break after the last space of the row, where it has one past its
        // start; a word longer than the row is cut.
        std::uint32_t space = end;
        while (space > start + 1 && cells[space - 1].text[0] != L' ') --space;
        if (space > start + 1) end = space;
        if (end == start) ++end; // a wide character in a row of one column
        rows.push_back(end);
        start = end;
    }
}
