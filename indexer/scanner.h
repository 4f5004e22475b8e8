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
#include "platform/text_stream.h"

constexpr std::size_t PIECE_MAX = 255;

// The least storage the input stream's reader may have: room for a piece
// behind the search and two pieces ahead of it, with some to read into.
constexpr std::size_t SCAN_MIN_BUFFER = 1024;

// How a scan reports, and what it finds past the limit.
struct ScanReport {
    bool quiet = false;                              // no progress lines and no limit message
    bool past_limit = false;                         // a keyword line follows the 200th
    char first_past_limit[MAX_KEYWORD_LEN + 1] = {}; // ... and its keyword
};

// Scans the whole file (or up to the 200th keyword), fills entries 0 to
// count-1 of the keyword table, prints a progress line per keyword on the
// console and returns the count. A read error ends the scan early and is
// left in input_stream.error for the caller to report. At the limit, with
// `report` given, it reads on to the next keyword line, and no further, to
// say whether keyword lines were left out.
std::int16_t scan_message_file(ByteReader& input_stream, ScanReport* report = nullptr);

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

// Prints the progress line of one stored entry.
void show_progress(int entry_number);

// Where a warning points: a line counted from 1 by LF bytes, and a column
// counted from 1 in bytes.
struct Place {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = 0; // the byte there, from the start of the file
};

// What inspect_message_file() needs and keeps. The caller sets `out` and
// `message_name`; the rest starts as it is here.
struct Inspection {
    TextStream* out = nullptr;          // where the warning lines go
    const char* message_name = nullptr; // as the lines name the file
    long long max_warnings = 100;       // warning lines shown; 0 shows all
    bool json = false;                  // each warning a JSON object on a line of its own
    long long warnings = 0;             // all of them, shown or not

    std::int64_t line_number = 1; // of the byte at lines_counted_to
    std::int64_t lines_counted_to = 0;
    std::int64_t piece_done = -1; // a piece whose marker is taken or hidden
    bool piece_hidden = false;    // ... hidden, by a NUL before it
    std::int64_t keyword_line[MAX_KEYWORDS] = {};
    std::int64_t keyword_column[MAX_KEYWORDS] = {}; // of each entry's marker
    std::int64_t keyword_offset[MAX_KEYWORDS] = {};
    // Each keyword's first entry, by a hash of its bytes (open addressing,
    // entry number + 1, 0 for a free slot), so that finding a duplicate
    // costs one look rather than one per entry.
    std::int16_t first_entry[4 * MAX_KEYWORDS] = {};
    std::int64_t topic_position = -1; // the last topic's, while its text may be empty
    Place topic_place;
    std::int64_t keyword_end = 0;    // where the kept keyword of piece_done ends
    std::int64_t title_start = -1;   // the title line that the last keyword's position passed over
    std::int64_t title_owner = -1;   // ... and that keyword's entry
    std::int64_t marker_warned = -1; // a piece whose untaken markers are warned of
    std::int64_t past_limit = 0;     // keyword lines past the 200th
    Place past_limit_place;          // ... the first one's place, and its keyword
    char past_limit_keyword[MAX_KEYWORD_LEN + 1] = {};
};

// The scan that kwndx runs, finding the same entries of the keyword table
// and returning the same count, but silent on the console. It goes on to
// the end of the file and writes a warning line for everything that the
// format will do silently: a keyword that is cut, empty or a duplicate, a
// keyword line past the 200th, a marker the scan does not see, a keyword or
// title line that the position falls inside, a topic without text, a
// marker in a title line or inside a line's text. The lines read
// "NAME:LINE:COLUMN: warning: WHAT", LINE counted from 1 by LF bytes and
// COLUMN from 1 in bytes, as compilers write them.
// Past max_warnings lines the rest are counted, and one last line says how
// many were not shown.
std::int16_t inspect_message_file(ByteReader& input_stream, Inspection& inspection);

// Puts bytes for people to read: printable ASCII as it is, any other byte
// as \xNN.
void put_escaped(TextStream& out, const char* bytes, std::size_t length);
