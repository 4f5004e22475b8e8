#include "diagnostics.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "text_stream.h"

void print_diagnostic(const char* program, const char* name, const char* reason) {
    bool terminal = isatty(2) == 1;
    std::string line = program;
    line += ": ";
    if (name != nullptr) {
        for (const char* c = name; *c != '\0'; ++c)
            line.push_back(terminal ? static_cast<char>(terminal_safe_byte(static_cast<unsigned char>(*c))) : *c);
        line += ": ";
    }
    line += reason;
    line += '\n';
    // Nothing is left to tell a user whose standard error is gone.
    write_fully(2, reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

const char* reason_text(int error) { return std::strerror(error); }
