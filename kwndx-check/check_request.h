// kwndx-check's command line.
#pragma once

#include <vector>

#include "readers/help_names.h"

struct CheckRequest {
    HelpNames files;
    bool strict = false;
    long long max_warnings = 100;
    const char* against = nullptr;    // another message file of the same help
    bool json = false;                // --format=json
    bool verbose = false;             // --verbose: every topic that moved, each on its line
    std::vector<const char*> ignored; // --ignore KIND: warnings of these kinds are neither shown nor counted
};

// Reads the command line into `names`. Returns -1 to go on, or the
// status to end with: after --help or --version, or a usage error told on
// standard error.
int parse_check_command_line(int argument_count, char** argument_list, CheckRequest& names);
