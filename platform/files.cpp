#include "files.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "diagnostics.h"

namespace {

constexpr int CREATE_MODE = 0666; // less the umask, as for any new file
constexpr int MAX_LINK_HOPS = 40; // as many as the system itself follows

void close_keeping_errno(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

// Waits until no other run holds the file. A file system without locks
// is written without one: the index matters more than the turn-taking.
void lock_exclusively(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Returns false when the file could not be emptied; the run has already
// failed by then, and has nothing more it could do about it.
bool empty_if_regular(int fd) {
    struct stat identity {};
    return fstat(fd, &identity) != 0 || !S_ISREG(identity.st_mode) || ftruncate(fd, 0) == 0;
}

// Where open(O_CREAT) would create `name`: a symbolic link is followed to
// its target, and a relative target is taken from the link's own folder.
std::string creation_path(const char* name) {
    std::string path = name;
    for (int hops = 0; hops < MAX_LINK_HOPS; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return path;
        std::string next(target, static_cast<std::size_t>(length));
        std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        path = next;
    }
    return path; // a loop: creating it fails as it would for the real run
}

} // namespace

int open_message_file(const char* name, struct stat* identity) {
    int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, identity) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (S_ISDIR(identity->st_mode)) {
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
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error == 0) return fd;
    close(fd);
    errno = error;
    return -1;
}

int create_index_file(const char* name, const struct stat& message_identity) {
    // No O_TRUNC: the file must be known not to be the message file, and
    // no other run may be writing it, before it is emptied. Write-only, so
    // that a named pipe waits for its reader as for any other writer.
    int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
    if (fd < 0) return -1;
    struct stat identity {};
    if (fstat(fd, &identity) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (same_file(identity, message_identity)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    lock_exclusively(fd);
    // Only a regular file has bytes to drop; a device or a pipe is used as
    // it stands, as O_TRUNC would leave it. The size is asked again: the
    // run that held the lock has just written the file.
    if (fstat(fd, &identity) != 0 || (S_ISREG(identity.st_mode) && identity.st_size != 0 && ftruncate(fd, 0) != 0)) {
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

bool index_file_creatable(const char* name) {
    // O_NONBLOCK: opening a device or a pipe must not wait for it. A pipe
    // without a reader (ENXIO) is one a real run would wait on.
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == ENXIO) return true;
    if (errno != ENOENT) return false;
    // Missing: the only sure test of whether it can be created is to
    // create it, and then to take it away again.
    std::string path = creation_path(name);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
    if (fd < 0) return false;
    close(fd);
    unlink(path.c_str());
    return true;
}

bool close_index_file(TextStream& stream) {
    if (stream.fd < 0) return !stream.failed;
    text_flush(stream);
    if (stream.failed) empty_if_regular(stream.fd);
    // A second descriptor keeps the file open, and locked, past a close
    // that reports a failure (as a network file system may), so that the
    // file can still be emptied.
    int spare = stream.failed ? -1 : fcntl(stream.fd, F_DUPFD_CLOEXEC, 0);
    if (close(stream.fd) != 0) {
        text_mark_failed(stream, errno);
        if (spare >= 0) empty_if_regular(spare);
    }
    stream.fd = -1;
    if (spare >= 0 && close(spare) != 0) text_mark_failed(stream, errno);
    return !stream.failed;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool standard_output_is(const struct stat& identity) {
    struct stat output {};
    return fstat(1, &output) == 0 && same_file(output, identity);
}

bool keep_standard_descriptors_open() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) output_open = false;
        // open() takes the lowest free number, which is this one.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
    return output_open;
}

void lock_index_for_reading(int fd, const char* program, const char* name) {
    constexpr int TRIES_IN_A_SECOND = 100;
    const struct timespec pause { 0, 1000L * 1000 * 1000 / TRIES_IN_A_SECOND };
    for (int tries = 0; flock(fd, LOCK_SH | LOCK_NB) != 0; ++tries) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return; // no locks here
        if (tries < TRIES_IN_A_SECOND) {
            nanosleep(&pause, nullptr);
            continue;
        }
        if (isatty(2) == 1) {
            std::string reason = std::string("waiting for ") + name + ", which another program is writing";
            print_diagnostic(program, nullptr, reason.c_str());
        }
        while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
        }
        return;
    }
}
