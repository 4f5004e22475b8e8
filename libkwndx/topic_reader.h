// Reading a message file at the offsets an index gives, as a help viewer
// does: each entry's title, and whether it is still in place. Every read
// is positioned (pread), so that many may share one descriptor at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libkwndx/index_reader.h"
#include "libkwndx/internal.h"
#include "libkwndx/scanner.h"

// An entry's title: the apostrophe line right after its own keyword line,
// which its position passes over, without the apostrophe and the line end.
struct TopicTitle {
    char text[PIECE_MAX + 1]; // NUL-terminated; empty where there is none
    std::int64_t start;       // where its line begins (the apostrophe), -1 for none
    // Where the entry's keyword line begins, once it is found in place; -1
    // before. The topic before it in the file ends there.
    std::int64_t keyword_start;
    // Whether the entry's position follows its own keyword line (and its
    // title line) as a scan of the file now finds it: false for an entry
    // of a stale index, whose position leads to some other text.
    bool in_place;
};

// The window of the file that a reading searches, the caller's storage:
// at least SCAN_MIN_BUFFER bytes.
struct ReadWindow {
    unsigned char* data;
    std::size_t size;
};

// Finds each entry's title, from the keyword line that gave it: the same
// keyword at the same position. An entry that no keyword line gives (a
// stale index) has none. One pass from the start of the file, up to the
// last position. False, with errno set, when the file cannot be read.
bool find_titles(int fd, const IndexReading& index, TopicTitle titles[MAX_KEYWORDS], const ReadWindow& window);

// One entry's title from the bytes just before its position alone, as
// find_titles() finds it; false where those bytes cannot tell (a line
// longer than a piece), or cannot be read.
bool find_title_nearby(int fd, const IndexReading& index, int entry, TopicTitle& title);

// How many bytes before an entry's position tell its title: two pieces and
// their line ends.
constexpr std::int64_t TITLE_NEARBY = 2 * static_cast<std::int64_t>(PIECE_MAX) + 2;

// The same from bytes the caller read: `got` bytes of the file from
// `from`, which is max(0, position - TITLE_NEARBY), asked for up to the
// position and past it.
bool title_in_bytes(const unsigned char* near, std::int64_t from, std::size_t got, const IndexReading& index, int entry,
                    TopicTitle& title);
