// Helpers shared by the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

struct Entry {
    std::string keyword;
    std::int64_t position;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* os);

// What a scan leaves behind: the entries of the keyword table it filled and
// the bytes it wrote to the console.
struct ScanOutcome {
    std::vector<Entry> entries;
    std::string console;
    int read_error = 0;
    bool operator==(const ScanOutcome&) const = default;
};

// A file in memory holding `bytes`, positioned at its start.
int memory_file(const std::string& bytes);

// Everything from fd's current position to its end.
std::string read_all(int fd);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Runs the indexer's scanner over `bytes` read from `fd` through a reader
// of `capacity` bytes, with the console captured.
// The reader's storage is `storage` when it is not null, else its own.
ScanOutcome scan_descriptor(int fd, std::size_t capacity, unsigned char* storage = nullptr);
ScanOutcome scan_with_kwndx(const std::string& bytes, std::size_t capacity = 256 * 1024);

// The same through kwndx-check's inspection of the file: the entries, and
// the warning lines in place of the console.
ScanOutcome inspect_with_kwndx(const std::string& bytes, std::size_t capacity = 256 * 1024);
ScanOutcome inspect_descriptor(int fd, std::size_t capacity, unsigned char* storage = nullptr);

// The walk that kwndx-show takes through a message file: the first 200
// keyword lines as entries, and in `text` every byte it handed over.
ScanOutcome walk_descriptor(int fd, std::size_t capacity, std::string& text, unsigned char* storage = nullptr);

// The index file that the writer writes for `entries`.
std::string write_with_kwndx(const std::vector<Entry>& entries);

// The plain scanner: reads piece by piece, one byte at a time, exactly as
// the message file format is defined. Slow and obvious on purpose.
ScanOutcome scan_with_reference(const std::string& bytes);

// What a finished program left: its exit status (or 1000 + the signal that
// ended it) and its standard output and error.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A row of a table of runs: a program's arguments and the status, standard
// output and standard error it must give. Named by `name` in test names.
struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const RunCase& c, std::ostream* os);

// The test name of a row: its `name`.
template <class Info> std::string run_case_name(const Info& info) { return info.param.name; }

// Waits for `child` to end: its exit status, or 1000 + the signal that
// ended it.
int wait_for_exit(pid_t child);

// Runs `binary` with `arguments` in `folder`, in a new session without a
// terminal, with standard input on /dev/null. A run that lasts longer than
// RUN_TIME_LIMIT_SECONDS ends by SIGALRM.
ProgramResult run_program(const char* binary, const std::vector<std::string>& arguments, const std::string& folder);
constexpr unsigned RUN_TIME_LIMIT_SECONDS = 60;

// The same with standard output closed (`output` null) or appended to the
// file `output` (as `>> output`; relative to `folder`); "" collects it.
ProgramResult run_program_into(const char* binary, const std::vector<std::string>& arguments, const std::string& folder,
                               const char* output);

// Runs `binary` on a pseudo-terminal of its own, in `folder`; with `log`
// named, standard output goes to that file instead, as in `PROGRAM > log`.
// Its `out` is what arrived on the terminal; `err` stays empty.
// The locale is set for it with LC_ALL, and TERM to `terminal_type` (null
// unsets it), so that what a terminal may be shown does not depend on the
// machine.
ProgramResult run_on_terminal(const char* binary, const std::vector<std::string>& arguments, const std::string& folder,
                              const std::string& log = "", const char* locale = "C.UTF-8",
                              const char* terminal_type = "xterm");

// Whether `seen`, what a terminal received, holds nothing that drives it
// besides the programs' own clearing and line-clearing sequences: every
// other byte is part of valid UTF-8, and no character is a C0 control
// other than tab, LF and CR, DEL, or a C1 control. With `raw_c1` set, as
// for a terminal whose character set is not UTF-8, each byte is taken as a
// character of its own, and none may be 80h to 9Fh.
// On false, `why` says what and where.
bool terminal_clean(const std::string& seen, bool raw_c1, std::string& why);

// Whether `text`, written for a page, is text that no browser reads as
// markup: none of < > " ' and no & but one that begins a character
// reference of the five or a numeric one (&#x11B;). On false, `why` says
// what and where.
bool page_text_only(const std::string& text, std::string& why);

// A new empty folder under /tmp, and its removal.
std::string make_scratch_folder();
void remove_scratch_folder(const std::string& folder);

// Whether process `pid` holds open a new file that has no name yet in
// `folder` (an index being made, O_TMPFILE): its run is in its scan.
bool holds_unnamed_file(pid_t pid, const std::string& folder);

// Waits up to ten seconds for holds_unnamed_file().
bool wait_for_unnamed_file(pid_t pid, const std::string& folder);
