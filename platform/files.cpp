/*
 * Opens files for reading and takes locks on index files. Both open functions examine the
 * descriptor they have just opened, not the name again, so `identity` describes the very file that
 * will be read even if the name is given to another one meanwhile.
 */
#include "platform/files.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/reasons.h"

void close_keeping_errno(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

int open_message_file(const char* name, struct stat* identity) {
    int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, identity) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (S_ISDIR(identity->st_mode)) {
        // Closing comes first because close() may itself set errno.
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

int open_regular_file(const char* name, struct stat* identity) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int error = 0;
    if (fstat(fd, identity) != 0) {
        error = errno;
    } else if (S_ISDIR(identity->st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(identity->st_mode)) {
        error = NOT_A_REGULAR_FILE;
    }
    // O_NONBLOCK stays: only a regular file is kept, and reading one does
    // not heed it.
    if (error == 0) return fd;
    close(fd);
    errno = error;
    return -1;
}

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool lock_index(int fd, int operation, const WaitNotice& notice, bool* waited) {
    if (waited != nullptr) *waited = false;
    constexpr int TRIES_IN_A_SECOND = 100;
    const struct timespec pause { 0, 1000L * 1000 * 1000 / TRIES_IN_A_SECOND };
    // Polls without blocking, since a blocking flock() has no time limit. Pauses are 10 ms: the
    // 100th failed try tells `notice`, after about one second, and after 500 pauses the wait ends.
    // An interrupted call is repeated without counting as a try.
    for (int tries = 0; flock(fd, operation | LOCK_NB) != 0;) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true; // no locks here
        if (tries == LOCK_WAIT_SECONDS * TRIES_IN_A_SECOND) {
            errno = INDEX_LOCKED;
            return false;
        }
        if (waited != nullptr) *waited = true;
        if (++tries == TRIES_IN_A_SECOND && notice.tell != nullptr) notice.tell(notice.context);
        nanosleep(&pause, nullptr);
    }
    return true;
}

bool lock_index_for_reading(int fd, const WaitNotice& notice, bool* waited) {
    return lock_index(fd, LOCK_SH, notice, waited);
}
