// Messages for people, on standard error.
#pragma once

#include "platform/reasons.h"

// Writes one line to standard error: "PROGRAM: NAME: REASON", or
// "PROGRAM: REASON" when name is null. The name and the reason go through
// the terminal filter. When standard error and the console (standard
// output) are terminals and the console's text stopped in mid-line, the
// line starts on a fresh one.
void print_diagnostic(const char* program, const char* name, const char* reason);

// Answers `--help` or `--version` given as the only argument: writes that
// text to standard output as it stands and returns true. Output that cannot
// be written changes nothing, as for any console output of these programs.
bool answer_help_or_version(int argument_count, char** argument_list, const char* help, const char* version);
