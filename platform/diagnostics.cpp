/*
 * Writes short messages straight to descriptors 1 and 2. A diagnostic is first put together whole
 * in memory, then handed over in one write_fully() call.
 */
#include "diagnostics.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "text_stream.h"

void print_diagnostic(const char* program, const char* name, const char* reason) {
    // Asks about descriptor 2, where the line goes, so redirecting standard output does not change
    // how the name is shown.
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

bool answer_help_or_version(int argument_count, char** argument_list, const char* help, const char* version) {
    // The count includes the program's own name, so 2 means a single argument.
    if (argument_count != 2) return false;
    const char* text = nullptr;
    if (std::strcmp(argument_list[1], "--help") == 0) text = help;
    if (std::strcmp(argument_list[1], "--version") == 0) text = version;
    if (text == nullptr) return false;
    write_fully(1, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    return true;
}

const char* reason_text(int error) { return std::strerror(error); }
