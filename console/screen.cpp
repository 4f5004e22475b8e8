#include "console/screen.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/text_stream.h"

namespace {

// ECMA-48: SGR light grey on black, erase the whole display, cursor to
// row 1 column 1, SGR reset.
constexpr char CLEAR_SEQUENCE[] = "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m";

} // namespace

void clear_terminal_screen() {
    // A terminal that is not named, or that has no way to clear itself
    // (TERM=dumb, as an editor's shell buffer is), is left as it is.
    const char* terminal = std::getenv("TERM");
    if (terminal == nullptr || terminal[0] == '\0' || std::strcmp(terminal, "dumb") == 0) return;
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // A terminal that will not take the sequence stays as it is.
    write_fully(fd, reinterpret_cast<const unsigned char*>(CLEAR_SEQUENCE), sizeof CLEAR_SEQUENCE - 1);
    close(fd);
}
