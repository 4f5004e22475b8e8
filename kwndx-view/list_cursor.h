// The chosen row of a list on the screen, and the rows in view around it.
#pragma once

struct ListCursor {
    int count = 0;
    int chosen = 0; // from 0; 0 where the list is empty
    int first = 0;  // the row shown first
};

// Moves the choice by `rows` (negative: up), within the list, and keeps it
// in view among `visible` rows.
void move_cursor(ListCursor& cursor, int rows, int visible);

// The list now has `count` rows: the choice stays within it.
void set_cursor_count(ListCursor& cursor, int count, int visible);

// Chooses row `row` where that is one of the list's.
void choose_row(ListCursor& cursor, int row, int visible);
