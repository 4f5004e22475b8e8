/*
 * Keeps a list's choice within its rows and scrolls just far enough to show it. Each change of the
 * choice or the count ends in the same scrolling step, which relies on the choice being clamped
 * first.
 */
#include "kwndx-view/list_cursor.h"

#include <algorithm>

namespace {

void keep_in_view(ListCursor& cursor, int visible) {
    visible = std::max(1, visible);
    if (cursor.chosen < cursor.first) cursor.first = cursor.chosen;
    if (cursor.chosen >= cursor.first + visible) cursor.first = cursor.chosen - visible + 1;
    // With 10 rows, 4 visible and row 9 chosen, `first` is 6. A list shorter than the view gives a
    // negative bound, which the outer max turns into 0.
    cursor.first = std::max(0, std::min(cursor.first, cursor.count - visible));
}

} // namespace

void move_cursor(ListCursor& cursor, int rows, int visible) {
    // The max is outermost so that an empty list, whose last row would be -1, gives 0.
    cursor.chosen = std::max(0, std::min(cursor.count - 1, cursor.chosen + rows));
    keep_in_view(cursor, visible);
}

void set_cursor_count(ListCursor& cursor, int count, int visible) {
    cursor.count = count;
    move_cursor(cursor, 0, visible);
}

void choose_row(ListCursor& cursor, int row, int visible) {
    if (row < 0 || row >= cursor.count) return;
    cursor.chosen = row;
    keep_in_view(cursor, visible);
}
