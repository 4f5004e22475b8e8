// One run of the indexer, from the command line to the exit status.
#pragma once

#include <string>

// Exit statuses.
constexpr int STATUS_SUCCESS = 0;
constexpr int STATUS_INDEX_FAILED = 254;   // the index file cannot be created or written
constexpr int STATUS_MESSAGE_FAILED = 255; // bad command line, or the message file cannot be opened or read

// The two names as they are opened, derived from the command line.
struct DerivedNames {
    std::string input;  // the message file
    std::string output; // the index file
};

// The whole run. Never returns: every way out ends the process.
[[noreturn]] void run_indexer(int argument_count, char** argument_list);

// The two names from one or two arguments (the program's own name comes
// first in argument_list, as in main), by the rules of file_names.h.
DerivedNames derive_file_names(int argument_count, char** argument_list);

void clear_screen();
