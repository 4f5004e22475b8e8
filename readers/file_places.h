// Where offsets of a file lie, as an editor counts: lines from 1 by LF
// bytes, columns from 1 in bytes.
#pragma once

#include <cstdint>

// Finds the line and column of each of the `count` offsets (in any order),
// in one pass over the file up to the last of them; `columns` may be null.
// An offset past the end of the file is on its last line. False, with
// errno set, when the file cannot be read.
bool place_offsets(int fd, const std::int64_t* offsets, int count, std::int64_t* lines, std::int64_t* columns);
