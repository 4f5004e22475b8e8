// The library's codes in words, its version, and the names of the files.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "platform/diagnostics.h"

int report_problem(kwndx_problem* problem, int code, int file) {
    if (problem == nullptr) return code;
    int error = errno;
    problem->code = code;
    problem->file = file;
    problem->system_error = code == KWNDX_ERROR_SYSTEM ? error : 0;
    errno = error;
    return code;
}

int code_from_errno() {
    if (errno == NOT_A_REGULAR_FILE) return KWNDX_ERROR_NOT_REGULAR;
    if (errno == ENOMEM) return KWNDX_ERROR_NO_MEMORY;
    // A file that changed while it was read: what was read of it is no
    // longer what the index was judged against.
    if (errno == FILE_CHANGED) return KWNDX_ERROR_STALE;
    if (errno == INDEX_LOCKED) return KWNDX_ERROR_LOCKED;
    return KWNDX_ERROR_SYSTEM;
}

namespace {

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

} // extern "C"
