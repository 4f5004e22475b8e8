#include "run.h"

#include <cstdlib>
#include <sys/stat.h>

#include "index_writer.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/text_stream.h"
#include "scanner.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"v1.00\""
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

constexpr char USAGE[] = "Invalid agrument list.  Correct usage.\n\r\nKWNDX filename[.msg] [filename[.ndx]]\n\r\n\r";
constexpr char ABORTING[] = ".\n\rAborting help generation.";

[[noreturn]] void end_process(int status) {
    // The run's status is about the index; a console that cannot take the
    // last messages changes nothing in it.
    text_flush(console);
    std::exit(status);
}

void print_failure(const char* opening, const std::string& name) {
    text_put_string(console, opening);
    text_put_bytes(console, name.data(), name.size());
    text_put_string(console, ABORTING);
}

bool has_dot(const char* argument) {
    for (const char* c = argument; *c != '\0'; ++c)
        if (*c == '.') return true;
    return false;
}

int close_files() {
    int closed = 0;
    if (input_stream.fd >= 0) {
        byte_reader_close(input_stream);
        ++closed;
    }
    if (output_stream.fd >= 0) {
        text_close(output_stream);
        ++closed;
    }
    return closed;
}

void open_files() {
    int status = STATUS_SUCCESS;
    bool index_ready = false;
    struct stat message_identity {};
    int input_fd = open_message_file(input_name.c_str(), &message_identity);
    if (input_fd < 0) {
        print_failure("Cannot open ", input_name);
        status = STATUS_MESSAGE_FAILED;
        // Nothing is created or emptied for a run that cannot go on.
        index_ready = index_file_creatable(output_name.c_str());
    } else {
        byte_reader_attach(input_stream, input_fd, input_buffer, INPUT_BUFFER_SIZE);
        int output_fd = create_index_file(output_name.c_str(), message_identity);
        index_ready = output_fd >= 0;
        if (index_ready) text_stream_attach(output_stream, output_fd);
    }
    if (!index_ready) {
        print_failure("Cannot create ", output_name);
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
    const char* first = argument_list[1];
    input_name = first;
    if (!has_dot(first)) input_name += ".MSG";
    if (argument_count == 3) {
        output_name = argument_list[2];
        if (!has_dot(argument_list[2])) output_name += ".NDX";
    } else {
        output_name = first;
        output_name = output_name.substr(0, output_name.find('.')) + ".NDX";
    }
}

void run_indexer(int argument_count, char** argument_list) {
    keep_standard_descriptors_open();
    text_stream_attach(console, 1);
    clear_screen();
    text_put_string(console, "Vellmarch Help Indexing Facility\n\rVersion " KWNDX_VERSION "\n\r\n\r");
    if (argument_count != 2 && argument_count != 3) {
        text_put_string(console, USAGE);
        end_process(STATUS_MESSAGE_FAILED);
    }
    derive_file_names(argument_count, argument_list);
    open_files();
    std::int16_t count = scan_message_file(input_stream);
    if (input_stream.error != 0) {
        // What was read is not the whole file: no entry is written, and the
        // index stays as it was created, empty.
        close_files();
        print_failure("\n\rCannot read ", input_name);
        end_process(STATUS_MESSAGE_FAILED);
    }
    write_index_file(output_stream, count);
    close_files();
    if (output_stream.failed) {
        print_failure("\n\rCannot write ", output_name);
        end_process(STATUS_INDEX_FAILED);
    }
    text_put_string(console, "\n\rIndexing complete with no errors.\n\r");
    end_process(STATUS_SUCCESS);
}
