// kwndx-view's command line.
#pragma once

#include "readers/help_names.h"

constexpr int VIEW_QUIT = 0;
constexpr int VIEW_NO_TOPIC = 1; // not on a terminal: the keyword is no topic
constexpr int VIEW_TROUBLE = 2;

struct ViewRequest {
    HelpNames files;
    const char* charset = nullptr; // --charset, else KWNDX_CHARSET
    const char* keyword = nullptr;
};

// Reads the command line into `request`. Returns -1 to go on, or the status
// to end with: after --help or --version, or a usage error told on
// standard error.
int parse_view_command_line(int argument_count, char** argument_list, ViewRequest& request);
