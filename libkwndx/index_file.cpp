#include "libkwndx/index_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include "libkwndx/index_reader.h"
#include "platform/files.h"
#include "platform/reasons.h"

namespace {

constexpr int CREATE_MODE = 0666; // less the umask, as for any new file
constexpr int MAX_LINK_HOPS = 40; // as many as the system itself follows
constexpr int NAME_TRIES = 100;   // new names tried before giving up
// A new file's name keeps this much of the index's own, so that it stays
// within a folder entry's limit.
constexpr std::size_t KEPT_NAME_BYTES = 200;

// An index written in place is held whole in its stream until it closes.
static_assert(TEXT_STREAM_BUFFER_SIZE > INDEX_MAX_BYTES, "an index must fit in its stream's buffer");

// The folder part of `target`, with its slash, or "" for the current one.
std::string folder_of(const std::string& target) {
    std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// Whether the link at `path`, described by `link`, may be followed as the
// system follows links with fs.protected_symlinks set: the link is the
// runner's own, or its folder's owner's, or its folder is not both sticky
// and writable by anyone. The link is resolved here, not by the kernel, so
// the kernel's rule cannot guard it: without this, a link another user
// planted in /tmp would have the new index renamed over any file it names.
bool may_follow(const std::string& path, const struct stat& link) {
    if (link.st_uid == geteuid()) return true;
    std::string folder = folder_of(path);
    struct stat held {};
    if (stat(folder.empty() ? "." : folder.c_str(), &held) != 0) return false;
    bool sticky_and_open = (held.st_mode & S_ISVTX) != 0 && (held.st_mode & S_IWOTH) != 0;
    return !sticky_and_open || held.st_uid == link.st_uid;
}

// Where open(O_CREAT) would create `name`, in `path`: a symbolic link is
// followed to its target, and a relative target is taken from the link's
// own folder. False, with errno UNSAFE_LINK, for a link not to follow.
bool creation_path(const char* name, std::string& path) {
    path = name;
    for (int hops = 0; hops < MAX_LINK_HOPS; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        if (!may_follow(path, link)) {
            errno = UNSAFE_LINK;
            return false;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return true;
        std::string next(target, static_cast<std::size_t>(length));
        std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        path = next;
    }
    return true; // a loop: creating it fails as it would for the real run
}

// Opens the index that is there now for writing, unlocked: it is locked
// only while its bytes change. -1 with ENOENT when there is none.
int open_current(const std::string& path, const struct stat& message_identity, struct stat& identity) {
    // Write-only, so that a named pipe waits for its reader as for any
    // other writer, and a file that may not be written is refused.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &identity) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (same_file(identity, message_identity)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// Tries hidden names beside `target`, named after it (.HELP.NDX.XXXXXX),
// in `name`, until `take` takes one (true) or fails otherwise than with
// EEXIST (false, errno set, `name` empty).
template <class Take> bool take_hidden_name(const std::string& target, std::string& name, Take take) {
    std::string folder = folder_of(target);
    std::string base = target.substr(folder.size(), KEPT_NAME_BYTES);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    auto seed = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(getpid()) << 20;
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%06lx", (seed + static_cast<unsigned long>(tries) * 7919) & 0xFFFFFF);
        name = folder;
        name += '.';
        name += base;
        name += suffix;
        if (take(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// A new file beside `target`, named after it and hidden, created as any
// new file is (mode 0666 less the umask); -1 with errno set.
int create_beside(const std::string& target, std::string& name) {
    int fd = -1;
    take_hidden_name(target, name, [&fd](const std::string& tried) {
        fd = open(tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
        return fd >= 0;
    });
    return fd;
}

// A new file in the folder of `target` that has no name yet: it takes one
// only when it is whole, so that a run killed in its scan leaves nothing
// behind. -1 with errno set; EOPNOTSUPP where the folder's file system (or
// the system, without /proc to name it by) cannot make one.
int create_unnamed_beside(const std::string& target) {
    if (access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::string folder = folder_of(target);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CREATE_MODE);
    // Systems older than O_TMPFILE take it as O_DIRECTORY with O_RDWR.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

// Gives the unnamed file on `fd` a hidden name beside `target`, in `name`.
bool name_unnamed(int fd, const std::string& target, std::string& name) {
    char by_descriptor[32];
    std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", fd);
    return take_hidden_name(target, name, [&by_descriptor](const std::string& tried) {
        return linkat(AT_FDCWD, by_descriptor, AT_FDCWD, tried.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

// Whether a folder's refusal of a new file leaves writing in place open.
bool folder_refuses_new_files(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Gives the new file the old one's permission bits, and its owner where
// this process may.
void take_old_mode(int fd, const struct stat& old) {
    fchmod(fd, old.st_mode & 07777);
    struct stat now {};
    if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        if (fchown(fd, old.st_uid, old.st_gid) == 0) fchmod(fd, old.st_mode & 07777); // chown drops set-id bits
    }
}

// Writing in place: into the old file, or a new one created where there
// was none, whose bytes are written over when the stream closes.
int write_in_place(IndexFile& file, int old_fd) {
    if (old_fd < 0) old_fd = open(file.target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
    file.in_place = old_fd >= 0;
    return old_fd;
}

} // namespace

int create_index_file(const char* name, const struct stat& message_identity, IndexFile& file) {
    file = IndexFile{};
    if (!creation_path(name, file.target)) return -1;
    struct stat old {};
    int old_fd = open_current(file.target, message_identity, old);
    if (old_fd < 0 && errno != ENOENT) return -1;
    // Only a regular file is replaced; a pipe or a device is used as it
    // stands, as it always was.
    if (old_fd >= 0 && !S_ISREG(old.st_mode)) return old_fd;
    int fd = create_unnamed_beside(file.target);
    file.unnamed = fd >= 0;
    if (fd < 0 && errno == EOPNOTSUPP) fd = create_beside(file.target, file.temporary);
    if (fd < 0 && folder_refuses_new_files(errno)) return write_in_place(file, old_fd);
    if (fd < 0) {
        if (old_fd >= 0) close_keeping_errno(old_fd);
        return -1;
    }
    if (old_fd >= 0) take_old_mode(fd, old);
    file.old_fd = old_fd;
    file.replacing = true;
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
    std::string path;
    if (!creation_path(name, path)) return false;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, CREATE_MODE);
    if (fd < 0) return false;
    close(fd);
    unlink(path.c_str());
    return true;
}

namespace {

// The new file taken away, the old one left as it was.
void remove_new_file(IndexFile& file) {
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
}

void release_old_file(IndexFile& file) {
    if (file.old_fd >= 0) close(file.old_fd);
    file.old_fd = -1;
}

// Whether `length` bytes may be written to a file at all: past the file
// size limit, a write stops part of the way.
bool within_size_limit(std::size_t length) {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || length <= limit.rlim_cur;
}

// Writes `length` bytes over the start of the file, in one write where
// the system takes them so.
bool write_over(int fd, const unsigned char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t written = pwrite(fd, bytes + done, length - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The index in place: the bytes the stream holds, checked to fit, written
// over the old ones under the lock, and the file cut to their length. A
// failure before the write leaves the old index byte for byte.
bool close_in_place(TextStream& stream, int fd) {
    std::size_t length = stream.used;
    stream.used = 0;
    if (!stream.failed && !within_size_limit(length)) text_mark_failed(stream, EFBIG);
    if (!stream.failed && !lock_index(fd, LOCK_EX, WaitNotice{})) text_mark_failed(stream, errno);
    if (!stream.failed && !write_over(fd, stream.buffer, length)) text_mark_failed(stream, errno);
    if (!stream.failed && ftruncate(fd, static_cast<off_t>(length)) != 0) text_mark_failed(stream, errno);
    // The lock goes with the descriptor.
    if (close(fd) != 0) text_mark_failed(stream, errno);
    return !stream.failed;
}

} // namespace

bool close_index_file(TextStream& stream, IndexFile& file) {
    if (stream.fd < 0) return !stream.failed;
    int fd = stream.fd;
    if (!file.in_place) text_flush(stream);
    stream.fd = -1;
    if (file.in_place) return close_in_place(stream, fd);
    if (!stream.failed && file.unnamed && !name_unnamed(fd, file.target, file.temporary))
        text_mark_failed(stream, errno);
    if (close(fd) != 0) text_mark_failed(stream, errno);
    if (!file.replacing) return !stream.failed; // a pipe or a device
    // The old file is locked while the new one takes its name, so that runs
    // on one index take turns there.
    if (!stream.failed && file.old_fd >= 0 && !lock_index(file.old_fd, LOCK_EX, WaitNotice{}))
        text_mark_failed(stream, errno);
    if (!stream.failed && rename(file.temporary.c_str(), file.target.c_str()) != 0) text_mark_failed(stream, errno);
    if (stream.failed) remove_new_file(file);
    // The lock goes last: a run waiting for it finds the new file in place.
    release_old_file(file);
    return !stream.failed;
}

void discard_index_file(TextStream& stream, IndexFile& file, int error) {
    text_mark_failed(stream, error);
    close_index_file(stream, file);
}
