// The library's codes in words, its version, and the names of the files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "platform/reasons.h"

// Puts result codes into words and keeps the latest failure so that it can be asked for later, for
// a handle or for the opens of a thread. A failing call fills a kwndx_problem, or has its code,
// file and errno packed into one 64-bit record, which kwndx_last_error() unpacks and words. Codes
// with a cause the platform can word go through problem_words() to reason_text(); the others get
// the fixed sentences of kwndx_error_text(). The functions that record a failure read errno
// themselves, so they have to run before anything else changes it.
int report_problem(kwndx_problem* problem, int code, int file) {
    if (problem == nullptr) return code;
    int error = errno;
    problem->code = code;
    problem->file = file;
    // Other codes get 0, so that an errno left over from some earlier call is not taken for their
    // cause. The place and the expected text are not touched here: malformed() fills them after
    // this call.
    problem->system_error = code == KWNDX_ERROR_SYSTEM ? error : 0;
    errno = error;
    return code;
}

// To be called straight after the failure, while errno still tells of it. EISDIR or ENOENT has no
// code of its own and comes out as KWNDX_ERROR_SYSTEM, whose record keeps the errno for the words.
int code_from_errno() {
    if (errno == NOT_A_REGULAR_FILE) return KWNDX_ERROR_NOT_REGULAR;
    if (errno == ENOMEM) return KWNDX_ERROR_NO_MEMORY;
    // A file that changed while it was read: what was read of it is no
    // longer what the index was judged against.
    if (errno == FILE_CHANGED) return KWNDX_ERROR_STALE;
    if (errno == INDEX_LOCKED) return KWNDX_ERROR_LOCKED;
    return KWNDX_ERROR_SYSTEM;
}

// The way back from code_from_errno(): report_problem() drops the errno of all codes but
// KWNDX_ERROR_SYSTEM, so for the others the reason is found again from the code.
std::string problem_words(const kwndx_problem& problem) {
    switch (problem.code) {
    case KWNDX_ERROR_SYSTEM: return reason_text(problem.system_error);
    case KWNDX_ERROR_NO_INDEX: return reason_text(ENOENT);
    case KWNDX_ERROR_NOT_REGULAR: return reason_text(NOT_A_REGULAR_FILE);
    case KWNDX_ERROR_NO_MEMORY: return reason_text(ENOMEM);
    // A problem record tells why a file could not be used: its stale code
    // is a file that changed under a read, never an index out of date,
    // which is a verdict and no failure.
    case KWNDX_ERROR_STALE: return reason_text(FILE_CHANGED);
    case KWNDX_ERROR_LOCKED: return reason_text(INDEX_LOCKED);
    case KWNDX_ERROR_MALFORMED: return "byte " + std::to_string(problem.offset) + ": " + problem.expected;
    default: return kwndx_error_text(problem.code);
    }
}

namespace {

// The last failure of an open on this thread, for kwndx_last_error(null).
thread_local FailureRecord last_open_failure;
// The files of the last open on this thread: message file, index.
thread_local std::string open_names[2];
// The text kwndx_last_error() gave this thread last.
thread_local char last_error_text[1024];

// The length, without the closing zero, is told even when the copy is refused, so a caller can ask
// with a null `name` and come back with room. A name of 8 bytes needs a size of 9: with 8, nothing
// is written.
int copy_name(const std::string& derived, char* name, std::size_t size, std::size_t* length) {
    if (length != nullptr) *length = derived.size();
    if (name == nullptr || derived.size() >= size) return KWNDX_ERROR_ARGUMENT;
    std::memcpy(name, derived.c_str(), derived.size() + 1);
    return KWNDX_OK;
}

} // namespace

extern "C" {

const char* kwndx_error_text(int code) {
    switch (code) {
    case KWNDX_OK: return "no error";
    case KWNDX_ERROR_SYSTEM: return "a system call failed";
    case KWNDX_ERROR_NO_INDEX: return "the index file does not exist";
    case KWNDX_ERROR_NOT_REGULAR: return "not a regular file";
    case KWNDX_ERROR_SAME_FILE: return "the message file and the index are one file";
    case KWNDX_ERROR_MALFORMED: return "the index is not as kwndx writes one";
    case KWNDX_ERROR_NOT_FOUND: return "no entry has this keyword";
    case KWNDX_ERROR_STALE: return "the index is out of date with the message file";
    case KWNDX_ERROR_CHARSET: return "the character set is not known here";
    case KWNDX_ERROR_ARGUMENT: return "an argument is not valid";
    case KWNDX_ERROR_NO_MEMORY: return "out of memory";
    case KWNDX_ERROR_LOCKED: return "another program has held the index's lock for 5 seconds";
    case KWNDX_ERROR_STOPPED: return "a callback asked to stop";
    case KWNDX_ERROR_AMBIGUOUS: return "several keywords answer the word";
    default: return "unknown error";
    }
}

const char* kwndx_version(void) { return KWNDX_VERSION_STRING; }

int kwndx_version_number(void) { return KWNDX_VERSION_NUMBER; }

int kwndx_index_name(const char* message_file, const char* index_given, char* name, std::size_t size,
                     std::size_t* length) {
    if (message_file == nullptr) return KWNDX_ERROR_ARGUMENT;
    try {
        return copy_name(index_file_name(message_file, index_given), name, size, length);
    } catch (const std::bad_alloc&) {
        return KWNDX_ERROR_NO_MEMORY;
    }
}

int kwndx_message_name(const char* name_given, char* name, std::size_t size, std::size_t* length) {
    if (name_given == nullptr) return KWNDX_ERROR_ARGUMENT;
    try {
        return copy_name(message_file_name(name_given), name, size, length);
    } catch (const std::bad_alloc&) {
        return KWNDX_ERROR_NO_MEMORY;
    }
}

// Unlike copy_name(), text that does not fit is cut and the call still succeeds; `length` tells
// the whole length. A size of 0 with a null `text` asks for the length alone.
int kwndx_problem_text(const kwndx_problem* problem, char* text, std::size_t size, std::size_t* length) {
    if (problem == nullptr || (text == nullptr && size > 0)) return KWNDX_ERROR_ARGUMENT;
    return guarded(nullptr, [&]() -> int {
        std::string words = problem_words(*problem);
        if (length != nullptr) *length = words.size();
        if (size == 0) return KWNDX_OK;
        // One byte is kept for the closing zero: 20 bytes of words and a size of 8 give 7 bytes
        // and a zero at text[7].
        std::size_t kept = std::min(words.size(), size - 1);
        std::memcpy(text, words.data(), kept);
        text[kept] = '\0';
        return KWNDX_OK;
    });
}

// A success does not clear the record, so this tells the last failure, not the outcome of the last
// call. Composed text lives in the thread's buffer until its next call here, and is cut at 1023
// bytes.
const char* kwndx_last_error(const kwndx_help* help) {
    const FailureRecord& record = help != nullptr ? help->last_failure : last_open_failure;
    // One atomic load gives code, file and errno of the same failure, even while another thread
    // notes a new one on this handle. Relaxed order is enough, as the record guards no other data.
    std::uint64_t packed = record.packed.load(std::memory_order_relaxed);
    kwndx_problem problem{};
    unpack_failure(packed, problem);
    if (problem.code == KWNDX_OK) return "no error";
    const std::string& message_name = help != nullptr ? help->message_name : open_names[0];
    const std::string& index_name = help != nullptr ? help->index_name : open_names[1];
    const char* name = problem.file == KWNDX_FILE_INDEX ? index_name.c_str() : message_name.c_str();
    std::string words;
    try {
        // The record keeps no place in the index: the words of the code.
        words = problem.code == KWNDX_ERROR_MALFORMED ? kwndx_error_text(problem.code) : problem_words(problem);
    } catch (...) {
        return kwndx_error_text(KWNDX_ERROR_NO_MEMORY);
    }
    // A name can be empty: kwndx_open_fd() without an index notes "" for it, and the words then
    // stand alone, without a leading colon.
    if (problem.file == KWNDX_FILE_NONE || *name == '\0') {
        std::snprintf(last_error_text, sizeof last_error_text, "%s", words.c_str());
    } else {
        std::snprintf(last_error_text, sizeof last_error_text, "%s: %s", name, words.c_str());
    }
    return last_error_text;
}

} // extern "C"

void remember_open_failure(int code, int file) { last_open_failure.packed.store(pack_failure(code, file, errno)); }

// Called before the files are opened, so that a failure to open them is told with the right names.
void note_open_names(const std::string& message_name, const std::string& index_name) {
    open_names[0] = message_name;
    open_names[1] = index_name;
}

namespace {

// The file a code is about, where the caller does not say.
int file_of(int code) {
    if (code == KWNDX_ERROR_NO_INDEX || code == KWNDX_ERROR_MALFORMED || code == KWNDX_ERROR_LOCKED)
        return KWNDX_FILE_INDEX;
    if (code == KWNDX_ERROR_SYSTEM || code == KWNDX_ERROR_STALE || code == KWNDX_ERROR_NOT_REGULAR)
        return KWNDX_FILE_MESSAGE;
    return KWNDX_FILE_NONE;
}

} // namespace

// Hands `code` back so that a call can end in one line. A stop is the callback's wish and is not
// recorded; a negative `file` leaves the choice to file_of().
int note_failure(const kwndx_help* help, int code, int file) {
    if (help == nullptr || code == KWNDX_OK || code == KWNDX_ERROR_STOPPED) return code;
    int error = errno;
    if (file < 0) file = file_of(code);
    help->last_failure.packed.store(pack_failure(code, file, error), std::memory_order_relaxed);
    errno = error;
    return code;
}

// Code in bits 0 to 7, file in bits 8 to 15, errno in the upper 32. Code 3, file 1 and errno 5
// give 0x500000103. The narrow casts keep a value from spilling into its neighbours.
std::uint64_t pack_failure(int code, int file, int error) {
    return static_cast<std::uint64_t>(static_cast<std::uint8_t>(code)) |
           static_cast<std::uint64_t>(static_cast<std::uint8_t>(file)) << 8 |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(error)) << 32;
}

// Sets these three fields alone, so the caller hands in an emptied record.
void unpack_failure(std::uint64_t packed, kwndx_problem& problem) {
    problem.code = static_cast<int>(packed & 0xFF);
    problem.file = static_cast<int>(packed >> 8 & 0xFF);
    problem.system_error = static_cast<int>(static_cast<std::uint32_t>(packed >> 32));
}
