// Opening the files that the programs read, and the standard descriptors.
//
// Each function that opens returns a descriptor, or -1 with errno set.
#pragma once

#include <sys/stat.h>

#include "platform/reasons.h"

// Opens a message file for reading. A directory is refused (EISDIR): it
// can be opened on this system but holds no bytes to read.
int open_message_file(const char* name, struct stat* identity);

// Opens a file that a reader (kwndx-check, kwndx-show) takes as a whole and
// seeks in: never waiting on the open (a named pipe without a writer), and
// only a regular file. A directory gives EISDIR; any other file that is
// not regular (a pipe, a device such as /dev/zero, which would never end)
// gives NOT_A_REGULAR_FILE in errno.
int open_regular_file(const char* name, struct stat* identity);

// Told once when a reader's wait for an index's lock passes a second.
struct WaitNotice {
    void (*tell)(void* context) = nullptr;
    void* context = nullptr;
};

// How long a run waits for an index's lock, in seconds, before it gives up:
// anyone who can read a file can take its lock, and hold it for ever.
constexpr int LOCK_WAIT_SECONDS = 5;

// Takes a lock (flock: LOCK_SH or LOCK_EX) on an index file, waiting while
// another program holds one that excludes it; when the wait passes a
// second, tells `notice` once. After LOCK_WAIT_SECONDS returns false with
// errno INDEX_LOCKED. A file system without locks is used without one.
// `waited` (may be null) tells whether it had to wait at all.
bool lock_index(int fd, int operation, const WaitNotice& notice, bool* waited = nullptr);

// The shared lock of a reader, so that a run of kwndx writing the index in
// place, which holds an exclusive one while the bytes change, is waited for
// and the whole new index read.
bool lock_index_for_reading(int fd, const WaitNotice& notice, bool* waited = nullptr);

// Closes `fd`, keeping errno as it was, for a failure being reported.
void close_keeping_errno(int fd);

// Whether two descriptions are of the same file.
bool same_file(const struct stat& a, const struct stat& b);
