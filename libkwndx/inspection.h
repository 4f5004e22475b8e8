// kwndx-check's inspection of a message file: the scan that kwndx runs,
// and a warning for everything the format does silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "libkwndx/internal.h"
#include "libkwndx/keyword_table.h"
#include "platform/byte_reader.h"

// Where a warning points: a line counted from 1 by LF bytes, and a column
// counted from 1 in bytes.
struct Place {
    std::int64_t line = 0; // 0 until it is needed: counted from the offset

    std::int64_t column = 0;
    std::int64_t offset = 0; // the byte there, from the start of the file
};

// Receives each warning as a record: where it is, its kind (a word such as
// "duplicate-keyword"), the keyword it names (or null) and its words, the
// keyword's bytes as they are.
using WarningSink = void (*)(const Place& place, const char* kind, const char* keyword, const std::string& words,
                             void* context);

// What inspect_message_file() needs and keeps. The caller sets `sink`;
// the rest starts as it is here.
struct Inspection {
    WarningSink sink = nullptr; // receives each warning
    void* sink_context = nullptr;
    long long warnings = 0; // all of them

    // Lines are counted only as far as a warning or a caller needs them:
    // the line of the byte at lines_counted_to, the furthest counted.
    std::int64_t line_number = 1;
    std::int64_t lines_counted_to = 0;
    std::int64_t lines_start = 0; // where line 1 begins: the reader's start
    // What the inspection reads, for the bytes the count needs: the window,
    // and the file (or memory) behind it for bytes the window has dropped.
    const ByteReader* reader = nullptr;
    bool lines_read_again = false;                  // false: counted as the window moves on
    std::int64_t piece_done = -1;                   // a piece whose marker is taken or hidden
    bool piece_hidden = false;                      // ... hidden, by a NUL before it
    std::int64_t keyword_line[MAX_KEYWORDS] = {};   // 0 until keyword_line_of() counts it
    std::int64_t keyword_column[MAX_KEYWORDS] = {}; // of each entry's marker
    std::int64_t keyword_offset[MAX_KEYWORDS] = {};
    // Each keyword's first entry, by a hash of its bytes (open addressing,
    // entry number + 1, 0 for a free slot), so that finding a duplicate
    // costs one look rather than one per entry.
    std::int16_t first_entry[4 * MAX_KEYWORDS] = {};
    // The same by the keyword's bytes with ASCII letters folded to upper
    // case, for keywords that differ only in case.
    std::int16_t first_folded[4 * MAX_KEYWORDS] = {};
    std::int64_t topic_position = -1; // the last topic's, while its text may be empty
    Place topic_place;
    std::int64_t keyword_end = 0;    // where the kept keyword of piece_done ends
    std::int64_t title_start = -1;   // the title line that the last keyword's position passed over
    std::int64_t title_owner = -1;   // ... and that keyword's entry
    std::int64_t marker_warned = -1; // a piece whose untaken markers are warned of
    std::int64_t past_limit = 0;     // keyword lines past the 200th
    Place past_limit_place;          // ... the first one's place, and its keyword
    char past_limit_keyword[MAX_KEYWORD_LEN + 1] = {};
    KeywordEntry entries[MAX_KEYWORDS] = {}; // as the scan fills the keyword table
};

// The scan that kwndx runs, finding the same entries (in inspection.entries)
// and returning the same count, but silent on the console. It goes on to
// the end of the file and hands `sink` a warning for everything that the
// format will do silently: a keyword that is cut, empty or a duplicate, one
// that begins or ends with a blank, holds a control byte or differs from
// another only in case, a
// keyword line past the 200th, a marker the scan does not see, a keyword or
// title line that the position falls inside, a topic without text, a
// marker in a title line or inside a line's text. Places count lines from
// 1 by LF bytes and columns from 1 in bytes, as compilers do.
// The reader must stay open while lines are asked of the inspection.
std::int16_t inspect_message_file(ByteReader& input_stream, Inspection& inspection);

// The line of the byte at `offset`, which the inspection has read.
std::int64_t line_at(Inspection& inspection, std::int64_t offset);
// Whether the bytes that the window drops can be read again for a line
// number (memory, a regular file): else they are counted as it drops them.
bool lines_can_be_read_again(const ByteReader& in);
// The line of entry `entry`'s marker.
std::int64_t keyword_line_of(Inspection& inspection, int entry);
