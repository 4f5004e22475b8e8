// Writing an index in-process, as kwndx writes it: the caller is told of
// each step, and the library itself prints nothing.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/index_file.h"
#include "libkwndx/index_writer.h"
#include "libkwndx/scanner.h"
#include "libkwndx/sized.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/text_stream.h"

namespace {

// 256 KiB, or 262,144 bytes, read into memory that lies inside Build.
constexpr std::size_t BUILD_WINDOW_SIZE = std::size_t{256} * 1024;

// Everything one build works in, on the heap: the caller's stack may be a
// thread's small one.
struct Build {
    unsigned char window[BUILD_WINDOW_SIZE];
    KeywordEntry table[MAX_KEYWORDS];
    ByteReader input;
    TextStream output;
    IndexFile index;
    kwndx_build_options options{};
    kwndx_build_report report{};
};

// Hands one step to the caller's callback and passes its answer back: 0 goes on, anything else
// stops the build. Without a callback the answer is 0, so a build given no options runs to its
// end.
int tell_step(Build& b, kwndx_build_step& step) {
    step.size = sizeof step;
    if (b.options.progress == nullptr) return 0;
    return b.options.progress(&step, b.options.context);
}

// The scanner calls this for a keyword it found, with the Build as context. The sense turns over
// here: the progress callback's 0 becomes true, to go on, and any other answer becomes false.
bool keyword_found(const KeywordEntry& entry, int entry_number, void* context) {
    auto& b = *static_cast<Build*>(context);
    kwndx_build_step step{};
    step.kind = KWNDX_STEP_KEYWORD;
    step.entry = entry_number;
    step.keyword = entry.keyword;
    step.keyword_length = std::strlen(entry.keyword);
    step.position = entry.position;
    return tell_step(b, step) == 0;
}

// Notes the stage in the report beside the problem, so that a failure in build() records both and
// returns its code in one statement.
int failed(Build& b, kwndx_problem* problem, int code, int file, int stage) {
    b.report.stage = stage;
    return report_problem(problem, code, file);
}

// Where the message file cannot be opened: whether the index could have
// been created, for a caller that tells both.
void probe_index(Build& b, const std::string& index_name) {
    // build() reads errno after this call for the message file's own failure, so the probe has to
    // leave it as it was.
    int error = errno;
    b.report.index_problem = kwndx_problem{};
    // An index_problem left cleared tells that the index could have been created; kwndx then
    // reports the message file alone.
    if (!index_file_creatable(index_name.c_str()))
        report_problem(&b.report.index_problem, code_from_errno(), KWNDX_FILE_INDEX);
    errno = error;
}

int build(Build& b, const char* message_name, const std::string& index_name, kwndx_problem* problem) {
    struct stat identity {};
    int input_fd = open_message_file(message_name, &identity);
    if (input_fd < 0) {
        probe_index(b, index_name);
        return failed(b, problem, code_from_errno(), KWNDX_FILE_MESSAGE, KWNDX_STAGE_OPEN_MESSAGE);
    }
    byte_reader_attach(b.input, input_fd, b.window, BUILD_WINDOW_SIZE);
    int output_fd = create_index_file(index_name.c_str(), identity, b.index);
    if (output_fd < 0) {
        // The message file's identity went into the call above, and EEXIST is taken to mean that
        // the index name leads to that same file.
        int code = errno == EEXIST ? KWNDX_ERROR_SAME_FILE : code_from_errno();
        close_keeping_errno(input_fd);
        return failed(b, problem, code, KWNDX_FILE_INDEX, KWNDX_STAGE_CREATE_INDEX);
    }
    text_stream_attach(b.output, output_fd);
    ScanReport scan;
    scan.found = keyword_found;
    scan.context = &b;
    std::int16_t found = scan_message_file(b.input, b.table, &scan);
    int read_error = b.input.error;
    byte_reader_close(b.input);
    // A flag, not a count: it is 1 however many keywords came after the limit.
    b.report.left_out = scan.past_limit ? 1 : 0;
    std::memcpy(b.report.left_out_keyword, scan.first_past_limit, sizeof b.report.left_out_keyword);
    kwndx_build_step writing{};
    writing.kind = KWNDX_STEP_WRITING;
    // This step belongs to no entry, which the two -1 values and the empty keyword mark.
    writing.entry = -1;
    writing.keyword = "";
    writing.position = -1;
    // The callback's last chance to stop with the old index kept. The step is told after a whole
    // scan without a read error, and kwndx holds its signals back from here on.
    if (read_error == 0 && !scan.stopped && tell_step(b, writing) != 0) scan.stopped = true;
    if (read_error != 0 || scan.stopped) {
        // What was read is not the whole file: the old index stays.
        discard_index_file(b.output, b.index, read_error != 0 ? read_error : EINTR);
        // A stop goes before a read error and comes back as the bare code, with the problem left
        // cleared.
        if (scan.stopped) return KWNDX_ERROR_STOPPED;
        errno = read_error;
        return failed(b, problem, code_from_errno(), KWNDX_FILE_MESSAGE, KWNDX_STAGE_READ_MESSAGE);
    }
    write_index_file(b.output, b.table, found);
    if (!close_index_file(b.output, b.index)) {
        // A failure while writing the entries is not looked at until the close; the stream's error
        // then goes into errno, where code_from_errno() finds it.
        errno = b.output.error;
        return failed(b, problem, code_from_errno(), KWNDX_FILE_INDEX, KWNDX_STAGE_WRITE_INDEX);
    }
    b.report.count = found;
    return KWNDX_OK;
}

int build_with(const char* message_file, const char* index_file, const kwndx_build_options* options,
               kwndx_build_report* report, int* count, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr || !sized_fits(options) || !sized_fits(report))
        return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    // No parentheses after Build: with them the whole object, its 256 KiB window included, would
    // be zeroed first.
    std::unique_ptr<Build> b(new (std::nothrow) Build);
    if (b == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    sized_read(b->options, options);
    b->report.size = sizeof b->report;
    std::string index_name = index_file != nullptr ? index_file : index_file_name(message_file, nullptr);
    int code = build(*b, message_file, index_name, problem);
    if (count != nullptr && code == KWNDX_OK) *count = b->report.count;
    // Given back after a failed build too, since the stage and index_problem are what the caller
    // explains the failure with.
    sized_write(report, b->report);
    return code;
}

} // namespace

extern "C" int kwndx_build(const char* message_file, const char* index_file, int* count, kwndx_problem* problem) {
    return guarded(problem,
                   [&]() -> int { return build_with(message_file, index_file, nullptr, nullptr, count, problem); });
}

extern "C" int kwndx_build_with(const char* message_file, const char* index_file, const kwndx_build_options* options,
                                kwndx_build_report* report, kwndx_problem* problem) {
    return guarded(problem,
                   [&]() -> int { return build_with(message_file, index_file, options, report, nullptr, problem); });
}
