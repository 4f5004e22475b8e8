// Messages for people, on standard error.
#pragma once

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

// The errno value of open_regular_file() for a file that is not regular,
// which no system call gives: its reason_text() is "not a regular file".
constexpr int NOT_A_REGULAR_FILE = -1000;
// The same for a file that is not what it was a moment ago (it ends before
// bytes that were read from it): "changed while it was read".
constexpr int FILE_CHANGED = -1001;
// The same for an index whose lock another program has held for as long
// as a run waits for it: "another program has held its lock for 5 seconds".
constexpr int INDEX_LOCKED = -1002;

// The system's text for an errno value, as "No such file or directory".
const char* reason_text(int error);
