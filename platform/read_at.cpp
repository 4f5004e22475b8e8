/*
 * Repeats pread() until the buffer is full, moving the place in it and the file offset on
 * together.
 */
#include "platform/read_at.h"

#include <cerrno>
#include <unistd.h>

ssize_t read_at(int fd, void* into, std::size_t size, std::int64_t offset) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes + done, size - done, offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // At the end of the file `done` stops growing, so without this the loop would never end.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}
