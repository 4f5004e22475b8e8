// The message file scanner.
//
// A message file is read in pieces: a piece ends after an LF, at 255
// bytes, or at the end of the file. A piece holding the marker "@@" is a
// keyword line; its keyword is up to 10 bytes after the first marker,
// ending early at CR, LF or NUL. The keyword's position is the offset
// where the next piece begins, or where the piece after that begins when
// the next piece starts with an apostrophe (a title line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyword_table.h"
#include "platform/byte_reader.h"

constexpr std::size_t PIECE_MAX = 255;

// The least storage the input stream's reader may have: room for a piece
// behind the search and two pieces ahead of it, with some to read into.
constexpr std::size_t SCAN_MIN_BUFFER = 1024;

// Scans the whole file (or up to the 200th keyword), fills entries 0 to
// count-1 of the keyword table, prints a progress line per keyword on the
// console and returns the count. A read error ends the scan early and is
// left in input_stream.error for the caller to report.
std::int16_t scan_message_file(ByteReader& input_stream);

// Looks for the marker in one piece of `length` bytes, walking from its
// first byte; a NUL byte ends the walk. On a marker, stores the keyword,
// NUL-terminated, and returns true.
bool extract_keyword(const unsigned char* piece, std::size_t length, char keyword[MAX_KEYWORD_LEN + 1]);

// Prints the progress line of one stored entry.
void show_progress(int entry_number);
