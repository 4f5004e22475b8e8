#include "screen.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// ECMA-48: SGR light grey on black, erase the whole display, cursor to
// row 1 column 1, SGR reset.
constexpr char CLEAR_SEQUENCE[] = "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m";

} // namespace

void clear_terminal_screen() {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const char* rest = CLEAR_SEQUENCE;
    std::size_t left = sizeof CLEAR_SEQUENCE - 1;
    while (left > 0) {
        ssize_t written = write(fd, rest, left);
        if (written < 0 && errno == EINTR) continue;
        // A terminal that will not take the sequence stays as it is.
        if (written <= 0) break;
        rest += written;
        left -= static_cast<std::size_t>(written);
    }
    close(fd);
}
