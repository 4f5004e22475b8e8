// Opening the message file and creating the index file.
//
// Each function returns an open descriptor, or -1 with errno set.
#pragma once

#include <sys/stat.h>

#include "diagnostics.h"
#include "text_stream.h"

// Opens a message file for reading. A directory is refused (EISDIR): it
// can be opened on this system but holds no bytes to read.
int open_message_file(const char* name, struct stat* identity);

// Opens a file that a reader (kwndx-check, kwndx-show) takes as a whole and
// seeks in: never waiting on the open (a named pipe without a writer), and
// only a regular file. A directory gives EISDIR; any other file that is
// not regular (a pipe, a device such as /dev/zero, which would never end)
// gives NOT_A_REGULAR_FILE in errno.
int open_regular_file(const char* name, struct stat* identity);

// Creates the index file, or empties an existing one, for writing. The
// file is locked (flock, exclusive) until it is closed, waiting for any
// other run that holds it, so that runs on one index take turns and each
// writes a whole index. A name that leads to the message file itself (the
// same file, a hard link or a symbolic link to it) is refused with EEXIST
// before anything is emptied; no other failure gives EEXIST. A named pipe
// is opened for writing only, and so waits for a reader.
int create_index_file(const char* name, const struct stat& message_identity);

// Tells whether create_index_file() could succeed for this name, without
// creating or changing anything that stays on disk: an existing file is
// opened for writing and closed untouched, a missing one (or the missing
// target of a symbolic link) is created and removed again. On false,
// errno says why.
bool index_file_creatable(const char* name);

// Flushes and closes the index file. When any write, the flush or the
// close failed, a regular file is left empty rather than holding a header
// that counts entries it does not have; a device is left as it is.
// Returns false on failure, with stream.error set.
bool close_index_file(TextStream& stream);

// Opens /dev/null on any of descriptors 0, 1 and 2 that the process was
// started without, so that no file the run opens takes one of their
// numbers: console output would otherwise land in the index file.
// Returns false when standard output was one of them.
bool keep_standard_descriptors_open();

// Takes a shared lock (flock) on an index file opened for reading, so that
// a run of kwndx, which holds an exclusive one while it writes, is waited
// for and the whole new index read. When the wait passes a second and
// standard error is a terminal, says once that PROGRAM is waiting for
// NAME. A file system without locks is read without one.
void lock_index_for_reading(int fd, const char* program, const char* name);

// Whether two descriptions are of the same file.
bool same_file(const struct stat& a, const struct stat& b);

// Whether standard output is the file that `identity` describes, as in
// `PROGRAM FILE >> FILE`: what is read would grow by what is written.
bool standard_output_is(const struct stat& identity);
