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

#include "libkwndx/internal.h"
#include "libkwndx/keyword_table.h"
#include "platform/byte_reader.h"

constexpr std::size_t PIECE_MAX = 255;

// The least storage the input stream's reader may have: room for a piece
// behind the search and two pieces ahead of it, with some to read into.
constexpr std::size_t SCAN_MIN_BUFFER = 1024;

// Told of each entry as the scan stores it, with its number from 0;
// returns false to stop the scan.
using KeywordFound = bool (*)(const KeywordEntry& entry, int entry_number, void* context);

// How a scan reports, and what it finds past the limit.
struct ScanReport {
    KeywordFound found = nullptr;                    // may be null
    void* context = nullptr;                         // ... handed to it
    bool stopped = false;                            // `found` stopped the scan
    bool past_limit = false;                         // a keyword line follows the 200th
    char first_past_limit[MAX_KEYWORD_LEN + 1] = {}; // ... and its keyword
};

// Scans the whole file (or up to the 200th keyword), fills entries 0 to
// count-1 of `table`, tells `report->found` of each and returns the count.
// A read error ends the scan early and is left in input_stream.error for
// the caller to report. At the limit, with `report` given, it reads on to
// the next keyword line, and no further, to say whether keyword lines were
// left out.
std::int16_t scan_message_file(ByteReader& input_stream, KeywordEntry table[MAX_KEYWORDS],
                               ScanReport* report = nullptr);

// One keyword line, as the scan finds it.
struct KeywordLine {
    std::int64_t start;    // where its piece begins
    std::int64_t finish;   // where its piece ends
    std::int64_t position; // its entry's position
    char keyword[MAX_KEYWORD_LEN + 1];
    // Its title: the apostrophe piece that its position passes over, from
    // its apostrophe (at title_start, -1 for none), and the title's text
    // without the apostrophe and the line end, valid during the call.
    std::int64_t title_start;
    const unsigned char* title;
    std::size_t title_length;
};

// Receives each keyword line; returns false to end the walk.
using KeywordLineSink = bool (*)(const KeywordLine& line, void* context);
// Receives the bytes of the walk, in order, a stretch at a time.
using TextSink = void (*)(const unsigned char* bytes, std::size_t length, void* context);

// Walks the message file from the reader's offset, which must be where a
// piece begins (the start of the file, or a position), and finds its
// keyword lines as kwndx's scan does but without the limit of 200, and
// silently. Each keyword line goes to `lines`; when `text` is not null it
// receives every byte before it first (so a walk that `lines` ends at the
// first keyword line hands `text` exactly a topic's text, as a viewer
// reads it), and the rest of the file when no line ends the walk, less a
// DOS end-of-file byte (1Ah) that is the file's last. A read error ends
// the walk and stays in input_stream.error.
void walk_keyword_lines(ByteReader& input_stream, KeywordLineSink lines, TextSink text, void* context);

// Looks for the marker in one piece of `length` bytes, walking from its
// first byte; a NUL byte ends the walk. On a marker, stores the keyword,
// NUL-terminated, and returns true.
bool extract_keyword(const unsigned char* piece, std::size_t length, char keyword[MAX_KEYWORD_LEN + 1]);
