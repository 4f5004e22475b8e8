// The programs' console: standard output as a text stream, and what the
// programs share about the terminal and their standard descriptors.
#pragma once

#include <sys/stat.h>

#include "platform/text_stream.h"

// Standard output, in text mode like every other text stream.
extern TextStream console;

// Opens /dev/null on any of descriptors 0, 1 and 2 that the process was
// started without, so that no file the run opens takes one of their
// numbers: console output would otherwise land in the index file.
// Returns false when standard output was one of them.
bool keep_standard_descriptors_open();

// A program's notice: where standard error is a terminal, PROGRAM says that
// it is waiting for NAME, which another program is writing.
struct WaitingReader {
    const char* program;
    const char* name;
};
void tell_waiting_on_terminal(void* waiting_reader);

// Whether standard output is the file that `identity` describes, as in
// `PROGRAM FILE >> FILE`: what is read would grow by what is written.
bool standard_output_is(const struct stat& identity);
