// One topic in one call: open, look up, read, close, as a help key needs
// it. The handle's own calls do the work, so every check a handle makes
// is made; a topic that one read serves lands in the caller's memory with
// no copy between.
#include <cstdlib>
#include <cstring>

#include "libkwndx/api_guard.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/sized.h"

namespace {

constexpr unsigned READ_FLAGS = KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL | KWNDX_TEXT_AS_INDEXED;
// What a reading that converts or cannot take its length at once reads
// at a time, past the caller's room, to learn the text's whole length.
constexpr std::size_t COUNTING_STEP = std::size_t{16} * 1024;

// Where the text goes: the caller's buffer, or memory made for it.
struct Destination {
    char* buffer = nullptr;
    std::size_t size = 0;
    char** allocated = nullptr;
};

// Memory for `bytes` bytes and a NUL at least, made or grown with
// malloc, as kwndx_free() frees it.
bool make_room(char*& memory, std::size_t& room, std::size_t bytes) {
    if (bytes + 1 <= room) return true;
    std::size_t wanted = std::max(bytes + 1, room * 2);
    void* grown = std::realloc(memory, wanted);
    if (grown == nullptr) return false;
    memory = static_cast<char*>(grown);
    room = wanted;
    return true;
}

// The text of an open reading, whole, into memory made for it: at once
// where its length is known (a reading that converts knows only the
// file's bytes), else grown as it comes.
int read_all_allocated(kwndx_text* text, bool converts, char*& memory, std::size_t& room, std::size_t& length) {
    std::int64_t known = -1;
    if (!converts) kwndx_text_length(text, &known);
    if (known >= 0 && !make_room(memory, room, static_cast<std::size_t>(known))) return KWNDX_ERROR_NO_MEMORY;
    for (;;) {
        if (known < 0 && !make_room(memory, room, length + COUNTING_STEP)) return KWNDX_ERROR_NO_MEMORY;
        std::size_t got = 0;
        int code = kwndx_text_read(text, memory + length, room - 1 - length, &got);
        if (code != KWNDX_OK) return code;
        if (got == 0) return KWNDX_OK;
        length += got;
    }
}

// The text of an open reading into the caller's buffer, as far as it
// holds, and its whole length: a reading whose length is known stops
// there; one that converts reads on to count.
int read_all_into(kwndx_text* text, bool converts, char* buffer, std::size_t size, std::size_t& length) {
    std::size_t room = size > 0 ? size - 1 : 0;
    for (;;) {
        std::size_t got = 0;
        int code = kwndx_text_read(text, buffer + length, room - length, &got);
        if (code != KWNDX_OK) return code;
        length += got;
        if (got == 0 || length == room) break;
    }
    std::int64_t known = -1;
    if (!converts && kwndx_text_length(text, &known) == KWNDX_OK && known >= 0) {
        length = static_cast<std::size_t>(known);
        return KWNDX_OK;
    }
    char step[COUNTING_STEP];
    for (;;) {
        std::size_t got = 0;
        int code = kwndx_text_read(text, step, sizeof step, &got);
        if (code != KWNDX_OK) return code;
        if (got == 0) return KWNDX_OK;
        length += got;
    }
}

// The entry's text, from one read where it serves, else as a text.
int read_entry(kwndx_help* help, int entry, const kwndx_read_options& options, const Destination& to,
               std::size_t& length) {
    bool converts = (options.charset != nullptr && options.charset[0] != '\0') ||
                    (options.flags & (KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL)) != 0;
    bool trusted = (options.flags & KWNDX_TEXT_AS_INDEXED) != 0;
    char* memory = nullptr;
    std::size_t room = 0;
    if (!converts) {
        std::size_t first = one_read_size(*help, entry);
        if (to.allocated != nullptr && first > 0 && !make_room(memory, room, first)) return KWNDX_ERROR_NO_MEMORY;
        char* into = to.allocated != nullptr ? memory : to.buffer;
        std::size_t into_room = to.allocated != nullptr ? room : to.size;
        std::int64_t found = 0;
        bool served = false;
        int code =
            topic_into(*help, entry, trusted, first, reinterpret_cast<unsigned char*>(into), into_room, found, served);
        if (code != KWNDX_OK) {
            std::free(memory);
            return code;
        }
        if (served) {
            length = static_cast<std::size_t>(found);
            if (to.allocated != nullptr) *to.allocated = memory;
            return KWNDX_OK;
        }
    }
    kwndx_text* text = nullptr;
    int code = kwndx_text_open(help, entry, options.charset, options.flags, &text);
    if (code == KWNDX_OK) {
        code = to.allocated != nullptr ? read_all_allocated(text, converts, memory, room, length)
                                       : read_all_into(text, converts, to.buffer, to.size, length);
    }
    kwndx_text_close(text);
    if (code != KWNDX_OK) {
        std::free(memory);
        return code;
    }
    if (to.allocated != nullptr) *to.allocated = memory;
    return KWNDX_OK;
}

// The NUL after the text, where it fits; the empty text on a failure.
void finish(const Destination& to, int code, std::size_t& length) {
    if (code != KWNDX_OK) length = 0;
    if (to.allocated != nullptr) {
        if (*to.allocated != nullptr) (*to.allocated)[length] = '\0';
        return;
    }
    if (to.size > 0) to.buffer[std::min(length, to.size - 1)] = '\0';
}

// The file a failure after the open is about: the message file for one
// that reading it met, the index for one it is out of date with.
int file_of(int code) {
    if (code == KWNDX_ERROR_STALE) return KWNDX_FILE_INDEX;
    if (code == KWNDX_ERROR_SYSTEM || code == KWNDX_ERROR_NOT_REGULAR) return KWNDX_FILE_MESSAGE;
    return KWNDX_FILE_NONE;
}

int read_topic(const char* message_file, const char* keyword, std::size_t keyword_length,
               const kwndx_read_options& options, const Destination& to, std::size_t& length, kwndx_problem* problem) {
    kwndx_open_options open{};
    open.size = sizeof open;
    open.charset = options.charset;
    kwndx_help* help = nullptr;
    int code = kwndx_open_with(message_file, options.index_file, &open, &help, problem);
    if (code != KWNDX_OK) return code;
    int entry = -1;
    code = kwndx_lookup(help, keyword, keyword_length, &entry);
    if (code == KWNDX_OK)
        code = guarded(problem, [&]() -> int { return read_entry(help, entry, options, to, length); });
    kwndx_close(help);
    if (code != KWNDX_OK && problem != nullptr && problem->code == KWNDX_OK)
        report_problem(problem, code, file_of(code));
    return code;
}

} // namespace

extern "C" {

int kwndx_read_topic(const char* message_file, const char* keyword, std::size_t keyword_length,
                     const kwndx_read_options* given, char* buffer, std::size_t size, char** allocated,
                     std::size_t* length, kwndx_problem* problem) {
    std::size_t found = 0;
    if (length != nullptr) *length = 0;
    if (allocated != nullptr) *allocated = nullptr;
    if (problem != nullptr) *problem = kwndx_problem{};
    kwndx_read_options options{};
    bool well_asked = message_file != nullptr && (keyword != nullptr || keyword_length == 0) && sized_fits(given) &&
                      (allocated != nullptr ? buffer == nullptr && size == 0 : buffer != nullptr || size == 0);
    if (well_asked) sized_read(options, given);
    if (!well_asked || (options.flags & ~READ_FLAGS) != 0) {
        if (allocated == nullptr && buffer != nullptr && size > 0) buffer[0] = '\0';
        return report_problem(problem, KWNDX_ERROR_ARGUMENT, KWNDX_FILE_NONE);
    }
    Destination to{buffer, size, allocated};
    int code = read_topic(message_file, keyword, keyword_length, options, to, found, problem);
    finish(to, code, found);
    if (length != nullptr) *length = found;
    return code;
}

void kwndx_free(void* memory) { std::free(memory); }

} // extern "C"
