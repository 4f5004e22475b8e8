/*
 * Copies a caller's bytes into an anonymous memory file and returns its descriptor, which the
 * caller must close.
 */
#include "libkwndx/memory_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/files.h"

int memory_file_of(const void* bytes, std::size_t length) {
    int fd = memfd_create("kwndx-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const auto* from = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        ssize_t written = write(fd, from + done, length - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            close_keeping_errno(fd);
            return -1;
        }
        done += static_cast<std::size_t>(written);
    }
    // Sealing comes last because F_SEAL_WRITE would refuse the writes above; it works only on a
    // file made with MFD_ALLOW_SEALING.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}
