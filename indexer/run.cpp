#include "run.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "file_names.h"
#include "index_writer.h"
#include "platform/byte_reader.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/index_file.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/text_stream.h"
#include "scanner.h"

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

constexpr char PROGRAM[] = "kwndx";
constexpr char USAGE[] = "Invalid agrument list.  Correct usage.\n\r\nKWNDX filename[.msg] [filename[.ndx]]\n\r\n\r";
constexpr char ABORTING[] = ".\n\rAborting help generation.";
constexpr char INDEX_IS_MESSAGE[] = "is the message file itself";

constexpr char HELP_TEXT[] = "usage: kwndx filename[.msg] [filename[.ndx]]\n"
                             "Reads the message file: the first name, with .MSG appended when its last\n"
                             "  component has no '.'.\n"
                             "Writes the index file: the second name, with .NDX appended when its last\n"
                             "  component has no '.'; without one, the first name cut at the first '.'\n"
                             "  of its last component, with .NDX appended.\n"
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
    clear_screen();
    text_put_string(console, "Vellmarch Help Indexing Facility\n\rVersion v" KWNDX_VERSION "\n\r\n\r");
    if (argument_count != 2 && argument_count != 3) {
        text_put_string(console, USAGE);
        text_flush(console);
        print_diagnostic(PROGRAM, nullptr, "expected one or two file names (see kwndx --help)");
        end_process(STATUS_MESSAGE_FAILED);
    }
    derive_file_names(argument_count, argument_list);
    open_files();
    std::int16_t count = scan_message_file(input_stream);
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
    write_index_file(output_stream, count);
    close_files();
    release_termination_signals(previous);
    if (output_stream.failed) {
        print_failure("\n\rCannot write ", output_name, reason_text(output_stream.error));
        end_process(STATUS_INDEX_FAILED);
    }
    text_put_string(console, "\n\rIndexing complete with no errors.\n\r");
    end_process(STATUS_SUCCESS);
}
