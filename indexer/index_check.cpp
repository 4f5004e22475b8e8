/*
 * Compares an index file with a fresh scan of its message file, and reports the differences and a
 * verdict on standard output. run_check() parses the names, scans the message file, reads the
 * index and only then compares, since report_differences() works on the entries that both steps
 * left in keyword_table and index_file. These tables, the reader and the input buffer are shared
 * by the whole file, so one check runs at a time. A failure to open or read ends the run through
 * trouble(), before any verdict.
 */
#include "index_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "file_names.h"
#include "index_reader.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/text_stream.h"
#include "scanner.h"

namespace {

constexpr char PROGRAM[] = "kwndx-check";
constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{256} * 1024;

constexpr char HELP_TEXT[] = "usage: kwndx-check [--strict] filename[.msg] [filename[.ndx]]\n"
                             "Scans the message file as kwndx does, names the same two files as kwndx,\n"
                             "  and tells whether the index file holds exactly what kwndx would write now.\n"
                             "Warns, as NAME:LINE: warning: WHAT, of what the format does silently.\n"
                             "Exit status: 0 when the index is up to date; 1 when it is malformed or\n"
                             "  stale, or with --strict on any warning; 2 when a file cannot be opened\n"
                             "  or read, or for a bad command line.\n"
                             "See kwndx-check(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-check " KWNDX_VERSION "\n";

unsigned char input_buffer[INPUT_BUFFER_SIZE];
ByteReader message;
IndexReading index_file;
// Standard output, the console that diagnostics follow.
TextStream& out = console;

// What the command line asks for; both names are complete here, with any extension already added.
struct Names {
    std::string message;
    std::string index;
    bool strict = false;
};

// Flushes first, so that findings already buffered come out ahead of the diagnostic. The error is
// passed in as a value because the flush may change errno.
int trouble(const std::string& name, int error) {
    text_flush(out);
    print_diagnostic(PROGRAM, name.c_str(), reason_text(error));
    return CHECK_TROUBLE;
}

void put_name(const std::string& name) { put_escaped(out, name.data(), name.size()); }

void put_keyword(const char* keyword) {
    if (keyword[0] == '\0') {
        text_put_string(out, "\"\"");
        return;
    }
    put_escaped(out, keyword, std::strlen(keyword));
}

// "INDEX: KEYWORD: " before each difference.
void begin_difference(const Names& names, const char* keyword) {
    put_name(names.index);
    text_put_string(out, ": ");
    put_keyword(keyword);
    text_put_string(out, ": ");
}

// The two lists of entries aligned by their keywords (the longest common
// subsequence), so that a difference reads as what a person did to the
// message file: a topic added, removed or moved.
short common_after[MAX_KEYWORDS + 1][MAX_KEYWORDS + 1];

bool same_keyword(const KeywordEntry& a, const KeywordEntry& b) { return std::strcmp(a.keyword, b.keyword) == 0; }

// Prints one line for each difference and returns their number. common_after[i][j] is the length
// of the longest common subsequence of now[i..] and old[j..].
int report_differences(const Names& names, int scanned) {
    const KeywordEntry* now = keyword_table;
    const KeywordEntry* old = index_file.entries;
    int held = index_file.count;
    // Filled from the ends backwards, because a cell needs its neighbours at i + 1 and j + 1. The
    // extra row and column of zeros stand for an exhausted list, hence the + 1 in the array's
    // bounds.
    for (int i = scanned; i >= 0; --i) {
        for (int j = held; j >= 0; --j) {
            if (i == scanned || j == held) {
                common_after[i][j] = 0;
            } else if (same_keyword(now[i], old[j])) {
                common_after[i][j] = static_cast<short>(common_after[i + 1][j + 1] + 1);
            } else {
                common_after[i][j] = std::max(common_after[i + 1][j], common_after[i][j + 1]);
            }
        }
    }
    int differences = 0;
    int i = 0;
    int j = 0;
    // The walk forward follows the longer remainder. With A B C scanned and A C in the index, A
    // pairs up; at B against C the cells are 0 for skipping C and 1 for skipping B, so B is
    // reported missing and C pairs up.
    while (i < scanned || j < held) {
        if (i < scanned && j < held && same_keyword(now[i], old[j]) &&
            common_after[i][j] == common_after[i + 1][j + 1] + 1) {
            if (now[i].position != old[j].position) {
                begin_difference(names, now[i].keyword);
                text_put_string(out, "position ");
                text_put_decimal(out, old[j].position);
                text_put_string(out, " in the index, ");
                text_put_decimal(out, now[i].position);
                text_put_string(out, " in ");
                put_name(names.message);
                text_put_byte(out, '\n');
                ++differences;
            }
            ++i;
            // On a tie the index's entry goes first. With A B scanned and B A in the index, B is
            // "not in" the message file, A pairs up, then B is "missing from the index": a moved
            // topic counts as two differences. Testing i == scanned first keeps the lookup at i +
            // 1 inside the filled cells.
            ++j;
        } else if (j < held && (i == scanned || common_after[i][j + 1] >= common_after[i + 1][j])) {
            begin_difference(names, old[j].keyword);
            text_put_string(out, "not in ");
            put_name(names.message);
            text_put_byte(out, '\n');
            ++differences;
            ++j;
        } else {
            begin_difference(names, now[i].keyword);
            text_put_string(out, "missing from the index\n");
            ++differences;
            ++i;
        }
    }
    return differences;
}

// The verdict brings its own leading blank, as in " is stale".
void say_stale(const Names& names, const char* verdict) {
    put_name(names.index);
    text_put_string(out, verdict);
    text_put_string(out, ": run kwndx ");
    put_name(names.message);
    text_put_byte(out, ' ');
    put_name(names.index);
    text_put_byte(out, '\n');
}

int bad_command_line() {
    print_diagnostic(PROGRAM, nullptr, "expected one or two file names (see kwndx-check --help)");
    return CHECK_TROUBLE;
}

// Parses the command line into `names`; returns -1 to go on, or the
// status to end with.
int parse_command_line(int argument_count, char** argument_list, Names& names) {
    int first = 1;
    if (answer_help_or_version(argument_count, argument_list, HELP_TEXT, VERSION_TEXT)) return CHECK_CURRENT;
    // Only arguments that begin with "--" count as options, so "-x" is taken as a file name.
    // Options must come before the names; after the first name, "--strict" is counted as a file.
    for (; first < argument_count && std::strncmp(argument_list[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argument_list[first], "--strict") == 0) {
            names.strict = true;
            continue;
        }
        if (std::strcmp(argument_list[first], "--") == 0) {
            ++first; // what follows are names, whatever they look like
            break;
        }
        print_diagnostic(PROGRAM, argument_list[first], "unknown option (see kwndx-check --help)");
        return CHECK_TROUBLE;
    }
    // After "--strict help", first is 2 and argument_count 3, which leaves one file.
    int files = argument_count - first;
    if (files < 1 || files > 2) return bad_command_line();
    names.message = message_file_name(argument_list[first]);
    names.index = index_file_name(argument_list[first], files == 2 ? argument_list[first + 1] : nullptr);
    return -1;
}

} // namespace

int run_check(int argument_count, char** argument_list) {
    keep_standard_descriptors_open();
    Names names;
    int early = parse_command_line(argument_count, argument_list, names);
    // Statuses are zero or more, so -1 is free to mean that the run goes on.
    if (early >= 0) return early;
    text_stream_attach_plain(out, 1);

    struct stat identity {};
    int message_fd = open_message_file(names.message.c_str(), &identity);
    if (message_fd < 0) return trouble(names.message, errno);
    byte_reader_attach(message, message_fd, input_buffer, INPUT_BUFFER_SIZE);
    Inspection inspection;
    inspection.out = &out;
    inspection.message_name = names.message.c_str();
    std::int16_t scanned = inspect_message_file(message, inspection);
    int read_error = message.error;
    byte_reader_close(message);
    // After a failed read the scan covers only part of the file, and comparing it would report
    // topics as gone that are still there.
    if (read_error != 0) return trouble(names.message, read_error);

    int index_fd = open(names.index.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (index_fd < 0) return trouble(names.index, errno);
    bool read = read_index_file(index_fd, index_file);
    // Saved before close(), which may overwrite errno.
    int index_error = errno;
    close(index_fd);
    if (!read) return trouble(names.index, index_error);

    int status = CHECK_CURRENT;
    // A malformed index was still read to a result, so it ends as a difference and not as trouble;
    // its entries are not compared.
    if (!index_file.well_formed) {
        put_name(names.index);
        text_put_byte(out, ':');
        text_put_decimal(out, index_file.error_offset);
        text_put_string(out, ": error: ");
        text_put_string(out, index_file.error);
        text_put_byte(out, '\n');
        say_stale(names, " is malformed");
        status = CHECK_DIFFERS;
    } else if (report_differences(names, scanned) > 0) {
        say_stale(names, " is stale");
        status = CHECK_DIFFERS;
    } else {
        put_name(names.index);
        text_put_string(out, " is up to date: ");
        text_put_decimal(out, scanned);
        text_put_string(out, scanned == 1 ? " keyword.\n" : " keywords.\n");
    }
    // Warnings change the status alone: the line that says the index is up to date may already
    // stand in the output.
    if (names.strict && inspection.warnings > 0) status = CHECK_DIFFERS;
    // Output is buffered, so a failed write may show only at this flush; it then replaces the
    // status reached above.
    if (!text_flush(out)) return trouble("standard output", out.error);
    return status;
}
