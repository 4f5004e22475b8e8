#include "kwndx/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "libkwndx/file_names.h"
#include "libkwndx/index_file.h"
#include "libkwndx/index_writer.h"
#include "libkwndx/scanner.h"
#include "platform/byte_reader.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/text_stream.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

std::string input_name;
std::string output_name;

namespace {

// Large enough that reading costs about what the page cache costs, small
// enough to stay in the processor's cache while the scan looks at it.
constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{256} * 1024;

unsigned char input_buffer[INPUT_BUFFER_SIZE];
ByteReader input_stream;
TextStream output_stream;
IndexFile index_file; // the new index and the old one it replaces
ScanReport scan_report;
// The keyword table: filled once by the scan, written out whole.
KeywordEntry keyword_table[MAX_KEYWORDS];

// The command line less its options: the program's name, then the names.
constexpr int MAX_NAMES = 3; // one more than may be given, to tell too many
char* name_list[1 + MAX_NAMES + 1];
int name_count = 0;

constexpr char PROGRAM[] = "kwndx";
constexpr char USAGE[] = "Invalid agrument list.  Correct usage.\n\r\nKWNDX filename[.msg] [filename[.ndx]]\n\r\n\r";
constexpr char ABORTING[] = ".\n\rAborting help generation.";
constexpr char INDEX_IS_MESSAGE[] = "is the message file itself";

constexpr char OPTIONS_TAKEN[] = "kwndx takes --quiet (-q), and --help or --version alone; "
                                 "name a file that begins with '-' as ./-x, or after --";

constexpr char HELP_TEXT[] = "usage: kwndx [--quiet] filename[.msg] [filename[.ndx]]\n"
                             "Reads the message file: the first name, with .MSG appended when its last\n"
                             "  component has no '.'.\n"
                             "Writes the index file: the second name, with .NDX appended when its last\n"
                             "  component has no '.'; without one, the first name cut at the first '.'\n"
                             "  of its last component, with .NDX appended.\n"
                             "--quiet, -q: no clearing of the terminal, no banner, no progress, for\n"
                             "  builds; failures are told as always.\n"
                             "Exit status: 0 when the index was written; 254 when the index file cannot\n"
                             "  be created or written; 255 for a bad command line, or a message file\n"
                             "  that cannot be opened or read.\n"
                             "See kwndx(1).\n";
constexpr char VERSION_TEXT[] = "kwndx " KWNDX_VERSION "\n";

[[noreturn]] void end_process(int status) {
    // The run's status is about the index; a console that cannot take the
    // last messages changes nothing in it.
    text_flush(console);
    std::exit(status);
}

// The message on standard output, as it always was, and the reason on
// standard error, for a user whose standard output is redirected.
void print_failure(const char* opening, const std::string& name, const char* reason) {
    text_put_string(console, opening);
    text_put_untrusted(console, name.data(), name.size());
    text_put_string(console, ABORTING);
    text_flush(console);
    print_diagnostic(PROGRAM, name.c_str(), reason);
}

// Takes the options out of the command line into scan_report and keeps
// the names in name_list. Any other argument that begins with '-' is no
// file name a person means: false, with the reason and the argument set.
bool take_options(int argument_count, char** argument_list, std::string& reason) {
    name_list[0] = argument_list[0];
    bool options_end = false;
    for (int i = 1; i < argument_count; ++i) {
        const char* argument = argument_list[i];
        if (!options_end && argument[0] == '-') {
            if (std::strcmp(argument, "--") == 0) {
                options_end = true;
                continue;
            }
            if (std::strcmp(argument, "-q") == 0 || std::strcmp(argument, "--quiet") == 0) {
                scan_report.quiet = true;
                continue;
            }
            bool alone_only = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
            reason = std::string(argument) + (alone_only ? ": takes no other argument (" : ": unknown option (");
            reason += OPTIONS_TAKEN;
            reason += ")";
            return false;
        }
        if (name_count < MAX_NAMES) name_list[1 + name_count] = argument_list[i];
        ++name_count;
    }
    return true;
}

[[noreturn]] void wrong_arguments(const char* reason) {
    text_put_string(console, USAGE);
    text_flush(console);
    print_diagnostic(PROGRAM, nullptr, reason);
    end_process(STATUS_MESSAGE_FAILED);
}

int close_files() {
    int closed = 0;
    if (input_stream.fd >= 0) {
        byte_reader_close(input_stream);
        ++closed;
    }
    if (output_stream.fd >= 0) {
        close_index_file(output_stream, index_file);
        ++closed;
    }
    return closed;
}

void open_files() {
    int status = STATUS_SUCCESS;
    bool index_ready = false;
    int index_error = 0;
    struct stat message_identity {};
    int input_fd = open_message_file(input_name.c_str(), &message_identity);
    if (input_fd < 0) {
        print_failure("Cannot open ", input_name, reason_text(errno));
        status = STATUS_MESSAGE_FAILED;
        // Nothing is created or emptied for a run that cannot go on.
        index_ready = index_file_creatable(output_name.c_str());
        index_error = errno;
    } else {
        byte_reader_attach(input_stream, input_fd, input_buffer, INPUT_BUFFER_SIZE);
        int output_fd = create_index_file(output_name.c_str(), message_identity, index_file);
        index_ready = output_fd >= 0;
        index_error = errno;
        if (index_ready) text_stream_attach(output_stream, output_fd);
        // An index that leads to the message file is refused before it is
        // opened for writing, with EEXIST, which nothing else gives.
        if (!index_ready && index_error == EEXIST) index_error = 0;
    }
    if (!index_ready) {
        print_failure("Cannot create ", output_name, index_error == 0 ? INDEX_IS_MESSAGE : reason_text(index_error));
        status = STATUS_INDEX_FAILED;
    }
    if (status != STATUS_SUCCESS) {
        close_files();
        end_process(status);
    }
}

} // namespace

void clear_screen() { clear_terminal_screen(); }

void derive_file_names(int argument_count, char** argument_list) {
    input_name = message_file_name(argument_list[1]);
    output_name = index_file_name(argument_list[1], argument_count == 3 ? argument_list[2] : nullptr);
}

void run_indexer(int argument_count, char** argument_list) {
    keep_standard_descriptors_open();
    ignore_broken_pipe();
    ignore_file_size_limit();
    // --help and --version: plain lines, nothing cleared, nothing opened.
    if (answer_help_or_version(argument_count, argument_list, HELP_TEXT, VERSION_TEXT)) std::exit(STATUS_SUCCESS);
    text_stream_attach(console, 1);
    std::string option_reason;
    bool options_taken = take_options(argument_count, argument_list, option_reason);
    if (!scan_report.quiet) {
        clear_screen();
        text_put_string(console, "Vellmarch Help Indexing Facility\n\rVersion v" KWNDX_VERSION "\n\r\n\r");
    }
    if (!options_taken) wrong_arguments(option_reason.c_str());
    if (name_count != 1 && name_count != 2) wrong_arguments("expected one or two file names (see kwndx --help)");
    derive_file_names(1 + name_count, name_list);
    open_files();
    std::int16_t count = scan_message_file(input_stream, keyword_table, &scan_report);
    if (scan_report.past_limit) {
        std::string reason = std::string("keyword ") + scan_report.first_past_limit +
                             " and those after it are not indexed: an index holds 200";
        text_flush(console);
        print_diagnostic(PROGRAM, input_name.c_str(), reason.c_str());
    }
    if (input_stream.error != 0) {
        // What was read is not the whole file: no entry is written, and the
        // old index stays.
        discard_index_file(output_stream, index_file, input_stream.error);
        close_files();
        print_failure("\n\rCannot read ", input_name, reason_text(input_stream.error));
        end_process(STATUS_MESSAGE_FAILED);
    }
    // From the first entry written to the new index in place, an
    // interruption waits: the old index or the new one is left, whole.
    sigset_t previous = hold_termination_signals();
    write_index_file(output_stream, keyword_table, count);
    close_files();
    release_termination_signals(previous);
    if (output_stream.failed) {
        print_failure("\n\rCannot write ", output_name, reason_text(output_stream.error));
        end_process(STATUS_INDEX_FAILED);
    }
    if (!scan_report.quiet) text_put_string(console, "\n\rIndexing complete with no errors.\n\r");
    end_process(STATUS_SUCCESS);
}
