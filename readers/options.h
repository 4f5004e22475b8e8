// Command-line options the GNU way, for the programs that read an index
// back: getopt_long() over long options only, so that options may follow
// the names, "--name=value" and "--name value" both work, and "--" ends
// the options.
#pragma once

#include <cstddef>
#include <getopt.h>
#include <vector>

#include "console/option_table.h"

// The code next_option() gives for --complete-options.
constexpr int OPTION_COMPLETION = 1000;

// getopt_long()'s array for a program's table, with --complete-options,
// ended as getopt_long() needs.
std::vector<struct option> getopt_table(const ProgramOption* options, std::size_t count);

// The code of the next option, or -1 after the last one, when optind is
// the first name. A mistake (an unknown option, a value missing or given
// to an option that takes none) is reported as "PROGRAM: OPTION: REASON
// (see PROGRAM --help)", and 0 returned.
int next_option(const char* program, int argument_count, char** argument_list, const struct option* options);

// Writes the text of --help or --version to standard output; returns the
// status to end with: 0, or 2 when standard output cannot take it.
int answer_on_standard_output(const char* program, const char* text);
