// Where a topic ends as its index tells it, without reading the topic: at
// the keyword line of the entry that follows it in the file, or at the
// file's end. An index that is up to date lists every keyword line up to
// its limit, so no other line can end the topic sooner; a reading that
// walks the topic still meets one that an index out of date left out.
#pragma once

#include <cstdint>

#include "libkwndx/help_handle.h"

// The least entry position past `position`, -1 where no entry lies past it.
std::int64_t next_position_after(const IndexReading& index, std::int64_t position);

// The end, in the file's bytes, of the topic of `entry` as the index tells
// it, for the file of `file_size` bytes that a reading watches: -1 where
// the index cannot tell (it is full, or the next entry's keyword line is
// not found from the bytes just before its position, or is not in place).
// KWNDX_OK, KWNDX_ERROR_STALE (the file ends before the topic) or an error.
int indexed_topic_end(const kwndx_help& help, int entry, std::int64_t file_size, std::int64_t& end);
