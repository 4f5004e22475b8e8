// The index file writer.
//
// The index file is text: a header line "Number Entries...", a NUL and the
// entry count, then one line per entry: the keyword, a NUL and its
// position, all numbers in decimal. Lines end with CR and LF, which the
// text stream stores as 0D 0D 0A.
#pragma once

#include <cstdint>

#include "libkwndx/internal.h"
#include "libkwndx/keyword_table.h"
#include "platform/text_stream.h"

// Writes the header and entries 0 to count-1 of `table`. Write
// failures are left in output_stream.failed.
void write_index_file(TextStream& output_stream, const KeywordEntry table[], std::int16_t count);
