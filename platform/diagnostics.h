// Messages for people, on standard error.
#pragma once

// Writes one line to standard error: "PROGRAM: NAME: REASON", or
// "PROGRAM: REASON" when name is null. When standard error is a terminal,
// control bytes in the name show as '?'.
void print_diagnostic(const char* program, const char* name, const char* reason);

// The system's text for an errno value, as "No such file or directory".
const char* reason_text(int error);
