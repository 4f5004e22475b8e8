#include "console/diagnostics.h"

#include <cstring>
#include <unistd.h>

#include "console/console.h"
#include "platform/printer.h"
#include "platform/text_stream.h"

void print_diagnostic(const char* program, const char* name, const char* reason) {
    TextStream err;
    text_stream_attach_plain(err, 2);
    // On a terminal the line starts at the left margin, even after console
    // text that stopped in mid-line; redirected, the streams stay apart.
    if (err.interactive && console.interactive && !text_at_line_start(console)) text_put_byte(err, '\n');
    text_put_string(err, program);
    text_put_string(err, ": ");
    if (name != nullptr) {
        text_put_untrusted(err, name, std::strlen(name));
        text_put_string(err, ": ");
    }
    // A reason may quote a name of its own.
    text_put_untrusted(err, reason, std::strlen(reason));
    text_put_byte(err, '\n');
    // Nothing is left to tell a user whose standard error is gone.
    text_flush(err);
}

bool answer_help_or_version(int argument_count, char** argument_list, const char* help, const char* version) {
    if (argument_count != 2) return false;
    const char* text = nullptr;
    if (std::strcmp(argument_list[1], "--help") == 0) text = help;
    if (std::strcmp(argument_list[1], "--version") == 0) text = version;
    if (text == nullptr) return false;
    write_fully(1, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    return true;
}
