// kwndx-show's command line.
#pragma once

#include "readers/help_names.h"

struct ShowRequest {
    HelpNames files;
    const char* charset = nullptr;
    const char* keyword = nullptr;
    bool html = false;
    bool tags = false;
    bool json = false;           // --format=json: the list and the search as JSON Lines
    const char* title = nullptr; // --title: the page's title, in place of the file's name
    const char* search = nullptr;
};

// Reads the command line into `request`. Returns -1 to go on, or the status
// to end with: after --help or --version, or a usage error told on
// standard error.
int parse_show_command_line(int argument_count, char** argument_list, ShowRequest& request);
