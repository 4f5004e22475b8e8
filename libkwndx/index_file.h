// The life of the index file that kwndx writes: created, written, then
// put in place whole.
//
// A regular index is written to a new file in its own folder and renamed
// over the old one only when it is whole and closed, so that a reader, or
// a run that is killed, sees the old index or the new one, never a part
// and never nothing. A regular index whose folder cannot take a new file
// (no write permission, a read-only place) is written in place instead:
// its new bytes are made in memory first, checked against the file size
// limit, and written over the old ones in one write, the file cut to their
// length after; nothing empties it first. Either way the old file is
// locked (flock, exclusive) only while its bytes change, for a bounded
// time, so that readers wait for no scan and no one who holds the lock
// keeps a run waiting for ever. A named pipe or a device is written as it
// stands.
#pragma once

#include <string>
#include <sys/stat.h>

#include "libkwndx/internal.h"
#include "platform/text_stream.h"

struct IndexFile {
    int old_fd = -1;        // the index being replaced, held for its lock
    bool replacing = false; // fd is a new file that takes the old one's place
    bool in_place = false;  // fd is the old index, written over when it closes
    std::string target;     // where the index ends up, symbolic links followed
    bool unnamed = false;   // fd is a new file without a name until it is whole
    std::string temporary;  // the new file's name, once it has one
};

// Opens `name` for the index. A name that leads to the message file itself
// (the same file, a hard link or a symbolic link to it) is refused with
// EEXIST, before anything is changed; no other failure gives EEXIST. An
// existing file that cannot be written is refused as before (EACCES), even
// where its folder could take a new one. A named pipe is opened for
// writing only, and so waits for a reader. Returns the descriptor to write
// to, or -1 with errno set. The new file has no name until it is whole
// (O_TMPFILE), so that a process killed meanwhile leaves nothing behind;
// only where the file system cannot make such a file is it named at once.
int create_index_file(const char* name, const struct stat& message_identity, IndexFile& file);

// Tells whether create_index_file() could succeed for this name, without
// creating or changing anything that stays on disk: an existing file is
// opened for writing and closed untouched, a missing one (or the missing
// target of a symbolic link) is created and removed again. On false,
// errno says why.
bool index_file_creatable(const char* name);

// Flushes and closes the index. When every write and the close succeeded,
// a new file takes the old one's place, or the bytes held in the stream
// are written over the old index; when any failed, the new file is removed
// and the old index stays as it was. Returns false on failure, with
// stream.error set (INDEX_LOCKED where another program held the lock).
bool close_index_file(TextStream& stream, IndexFile& file);

// Gives the index up, for a run that cannot write it whole: as a failed
// close_index_file(), with `error` as the stream's failure.
void discard_index_file(TextStream& stream, IndexFile& file, int error);
