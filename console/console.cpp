/*
 * Holds the console stream and the small checks on descriptors 0, 1 and 2 that go with it.
 */
#include "console/console.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console/diagnostics.h"
#include "platform/files.h"

TextStream console;

bool standard_output_is(const struct stat& identity) {
    struct stat output {};
    return fstat(1, &output) == 0 && same_file(output, identity);
}

bool keep_standard_descriptors_open() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF marks a descriptor that is closed; any other outcome leaves it alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) output_open = false;
        // open() takes the lowest free number, which is this one.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // A different number comes back when an earlier open() failed: with 0 still closed, the
        // one meant for 1 gets 0.
        if (opened >= 0 && opened != fd) close(opened);
    }
    return output_open;
}

void tell_waiting_on_terminal(void* waiting_reader) {
    const auto& reader = *static_cast<const WaitingReader*>(waiting_reader);
    if (isatty(2) != 1) return;
    std::string reason = std::string("waiting for ") + reader.name + ", which another program is writing";
    print_diagnostic(reader.program, nullptr, reason.c_str());
}
