// The index file reader: the writer's inverse.
//
// It reads an index strictly as kwndx writes it: the header text, a NUL,
// the count, 0D 0D 0A; then exactly that many lines of keyword (0 to 10
// bytes, none of them NUL, CR or LF), NUL, decimal position, 0D 0D 0A; and
// nothing after. Numbers have no leading zeros and no '+'; a position may
// have a '-' and any value of the signed 64-bit range. The first deviation
// is reported with its byte offset in the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "libkwndx/internal.h"
#include "libkwndx/keyword_table.h"
#include "platform/files.h"

// The longest index that can be well formed: the header with a count of
// 200, then 200 lines of a 10-byte keyword and a 20-character position.
constexpr std::size_t INDEX_MAX_BYTES = 24 + MAX_KEYWORDS * (MAX_KEYWORD_LEN + 1 + 20 + 3);

struct IndexReading {
    KeywordEntry entries[MAX_KEYWORDS];
    std::uint8_t keyword_length[MAX_KEYWORDS]; // of each entry's keyword, as the parse found it
    int count = 0;                             // entries read (all of them when well formed)
    bool well_formed = false;
    std::int64_t error_offset = 0; // where the first deviation is
    std::int64_t error_line = 0;   // ... its line, counted from 1 by LF bytes
    std::int64_t error_column = 0; // ... and its column, from 1 in bytes
    char error[96] = {};           // what was expected there
    // The file's bytes as read_index_file() read them: one more than the
    // longest well-formed index.
    unsigned char bytes[INDEX_MAX_BYTES + 1] = {};
    std::size_t bytes_read = 0; // ... as many of them as the file held
};

// Reads an index held in memory. `bytes` holds the first `length` bytes of
// an index of `total_length` bytes (-1 when that is not known, and at
// least `length`); any deviation lies within the first INDEX_MAX_BYTES + 1
// bytes, so that is all it needs to see.
bool read_index(const unsigned char* bytes, std::size_t length, std::int64_t total_length, IndexReading& index);

// Reads an index file from its descriptor: no further than one byte past
// the longest well-formed index, so that a file without end (/dev/zero)
// is judged as promptly as any other, and no further than `known_size`
// bytes where the caller has just asked the file its size (a regular file
// that no one writes ends there). Returns false with errno set when
// it cannot be read; the verdict on the bytes is in `index`.
bool read_index_file(int fd, IndexReading& index, std::int64_t known_size = -1);

// Whether `bytes` begin as an index file does: the header text and its NUL.
bool begins_as_index(const unsigned char* bytes, std::size_t length);

// How opening an index file for a reader ended.
enum class IndexOpening {
    Read,          // the verdict on its bytes is in the IndexReading
    Missing,       // there is no such file
    IsMessageFile, // it is the message file itself
    Unreadable,    // it cannot be opened or read, errno says why
    Locked,        // another program has held its lock as long as a reader waits
};

// Opens the index file `name` for a reader of the message file described
// by `message`, waits (telling `notice` of a long wait) while a run of
// kwndx writes it (a shared lock, waited for LOCK_WAIT_SECONDS at most) and
// reads it. For IsMessageFile, `looks_like_index` tells whether
// that one file begins as an index does: the user named the index twice.
IndexOpening open_and_read_index(const WaitNotice& notice, const char* name, const struct stat& message,
                                 IndexReading& index, bool& looks_like_index);
