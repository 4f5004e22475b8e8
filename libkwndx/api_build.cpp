// Writing an index in-process, as kwndx writes it but without a word on
// any console.
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/index_file.h"
#include "libkwndx/index_writer.h"
#include "libkwndx/scanner.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/text_stream.h"

namespace {

constexpr std::size_t BUILD_WINDOW_SIZE = std::size_t{256} * 1024;

// Everything one build works in, on the heap: the caller's stack may be a
// thread's small one.
struct Build {
    unsigned char window[BUILD_WINDOW_SIZE];
    KeywordEntry table[MAX_KEYWORDS];
    ByteReader input;
    TextStream output;
    IndexFile index;
};

int build(const char* message_name, const std::string& index_name, int* count, kwndx_problem* problem) {
    std::unique_ptr<Build> b(new (std::nothrow) Build);
    if (b == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    struct stat identity {};
    int input_fd = open_message_file(message_name, &identity);
    if (input_fd < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    byte_reader_attach(b->input, input_fd, b->window, BUILD_WINDOW_SIZE);
    int output_fd = create_index_file(index_name.c_str(), identity, b->index, false);
    if (output_fd < 0) {
        int code = errno == EEXIST ? KWNDX_ERROR_SAME_FILE : code_from_errno();
        close_keeping_errno(input_fd);
        return report_problem(problem, code, KWNDX_FILE_INDEX);
    }
    text_stream_attach(b->output, output_fd);
    ScanReport quiet;
    quiet.quiet = true;
    std::int16_t found = scan_message_file(b->input, b->table, &quiet);
    int read_error = b->input.error;
    byte_reader_close(b->input);
    if (read_error != 0) {
        // What was read is not the whole file: the old index stays.
        discard_index_file(b->output, b->index, read_error);
        errno = read_error;
        return report_problem(problem, KWNDX_ERROR_SYSTEM, KWNDX_FILE_MESSAGE);
    }
    write_index_file(b->output, b->table, found);
    if (!close_index_file(b->output, b->index)) {
        errno = b->output.error;
        return report_problem(problem, KWNDX_ERROR_SYSTEM, KWNDX_FILE_INDEX);
    }
    if (count != nullptr) *count = found;
    return KWNDX_OK;
}

} // namespace

extern "C" int kwndx_build(const char* message_file, const char* index_file, int* count, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr) return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    try {
        return build(message_file, index_file != nullptr ? index_file : index_file_name(message_file, nullptr), count,
                     problem);
    } catch (const std::bad_alloc&) {
        return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    }
}
