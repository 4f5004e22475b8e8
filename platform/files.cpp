#include "files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int CREATE_MODE = 0666; // less the umask, as for any new file

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void close_keeping_errno(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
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

int create_index_file(const char* name, const struct stat& message_identity) {
    // No O_TRUNC: the file must be known not to be the message file before
    // it is emptied.
    int fd = open(name, O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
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
    // Only a regular file has bytes to drop; a device or a pipe is used as
    // it stands, as O_TRUNC would leave it.
    if (S_ISREG(identity.st_mode) && identity.st_size != 0 && ftruncate(fd, 0) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

bool index_file_creatable(const char* name) {
    // O_NONBLOCK: opening a device or a pipe must not wait for it.
    int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    // Missing: the only sure test of whether it can be created is to
    // create it, and then to take it away again.
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
    if (fd < 0) return false;
    close(fd);
    unlink(name);
    return true;
}

void keep_standard_descriptors_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}
