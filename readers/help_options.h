// The options that kwndx-show and kwndx-view take alike, with the same
// codes in both programs' tables: --index, --charset, --help, --version
// (and --complete-options, which every table has). A program's own codes
// begin at OPTION_OWN.
#pragma once

#include <cstddef>
#include <string>

#include "console/option_table.h"

enum HelpOptionCode { OPTION_INDEX = 1, OPTION_CHARSET, OPTION_HELP, OPTION_VERSION, OPTION_OWN };

// What the shared options gave.
struct HelpOptions {
    const char* index = nullptr;   // --index
    const char* charset = nullptr; // --charset, else KWNDX_CHARSET once the options end
    std::string answer;            // the text of --help, --version or --complete-options
};

// The program's own words for --help and --version, and its table.
struct HelpOptionTexts {
    std::string (*help)();
    const char* version;
    const ProgramOption* options;
    std::size_t count;
};

// Takes `code` into `taken` where it is one of the shared options;
// returns whether it was.
bool take_help_option(int code, const HelpOptionTexts& texts, HelpOptions& taken);

// Once the options end: after --help, --version or --complete-options,
// the answer on standard output (or a usage error, when it is not alone)
// and the status to end with; else -1 to go on, the character set taken
// from KWNDX_CHARSET where --charset named none.
int end_help_options(const char* program, int argument_count, HelpOptions& taken, int usage_status);
