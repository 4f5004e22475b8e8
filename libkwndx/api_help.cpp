// A help file's handle: opening the two files, the entries, lookups.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/diagnostics.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/scanner.h"
#include "platform/byte_reader.h"
#include "platform/files.h"

namespace {

// A window for the rare entry whose keyword line is longer than the bytes
// just before its position can tell: a pass over the whole file.
constexpr std::size_t PASS_WINDOW_SIZE = std::size_t{64} * 1024;

// What the caller asked to be told of a wait for the index's lock.
struct Waiting {
    kwndx_wait_fn tell;
    void* context;
};

void tell_caller(void* waiting) {
    const auto& w = *static_cast<const Waiting*>(waiting);
    w.tell(w.context);
}

int open_index(kwndx_help& help, const char* index_name, const struct stat& message, Waiting& waiting,
               kwndx_problem* problem) {
    bool looks_like_index = false;
    WaitNotice notice{waiting.tell != nullptr ? tell_caller : nullptr, &waiting};
    switch (open_and_read_index(notice, index_name, message, help.index, looks_like_index)) {
    case IndexOpening::Missing: return report_problem(problem, KWNDX_ERROR_NO_INDEX, KWNDX_FILE_INDEX);
    case IndexOpening::IsMessageFile:
        if (problem != nullptr) problem->begins_as_index = looks_like_index ? 1 : 0;
        return report_problem(problem, KWNDX_ERROR_SAME_FILE, KWNDX_FILE_INDEX);
    case IndexOpening::Unreadable: return report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    case IndexOpening::Locked: return report_problem(problem, KWNDX_ERROR_LOCKED, KWNDX_FILE_INDEX);
    case IndexOpening::Read: break;
    }
    if (help.index.well_formed) return KWNDX_OK;
    if (problem != nullptr) {
        report_problem(problem, KWNDX_ERROR_MALFORMED, KWNDX_FILE_INDEX);
        problem->offset = help.index.error_offset;
        problem->line = help.index.error_line;
        problem->column = help.index.error_column;
        std::snprintf(problem->expected, sizeof problem->expected, "%s", help.index.error);
    }
    return KWNDX_ERROR_MALFORMED;
}

int open_help(const char* message_name, const char* index_name, Waiting& waiting, kwndx_help& help,
              kwndx_problem* problem) {
    struct stat identity {};
    help.message_fd = open_regular_file(message_name, &identity);
    if (help.message_fd < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    if (index_name != nullptr) return open_index(help, index_name, identity, waiting, problem);
    std::string derived = index_file_name(message_name, nullptr);
    return open_index(help, derived.c_str(), identity, waiting, problem);
}

// Whether `keyword` answers to `held` as kwndx_lookup() takes it: the same
// bytes, or, where they are longer than a keyword can be, beginning with a
// keyword of 10 bytes (the scan cut it there).
bool keyword_answers(const char* held, const char* keyword, std::size_t length) {
    constexpr auto KEPT = static_cast<std::size_t>(MAX_KEYWORD_LEN);
    std::size_t held_length = std::strlen(held);
    if (held_length == length) return std::memcmp(held, keyword, length) == 0;
    return held_length == KEPT && length > KEPT && std::memcmp(held, keyword, KEPT) == 0;
}

struct WantedKeyword {
    const char* keyword;
    std::size_t length;
    bool found;
};

bool look_for_keyword(const KeywordLine& line, void* context) {
    auto& wanted = *static_cast<WantedKeyword*>(context);
    wanted.found = keyword_answers(line.keyword, wanted.keyword, wanted.length);
    return !wanted.found;
}

// Whether the message file as it is now has a keyword line for `keyword`,
// which the index lacks: one pass, on a miss only. KWNDX_ERROR_STALE when
// it has, KWNDX_ERROR_NOT_FOUND when not, or why it cannot be read.
int miss_or_stale(const kwndx_help& help, const char* keyword, std::size_t length) {
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[PASS_WINDOW_SIZE]);
    if (bytes == nullptr) return KWNDX_ERROR_NO_MEMORY;
    WantedKeyword wanted{keyword, length, false};
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, 0, bytes.get(), PASS_WINDOW_SIZE);
    walk_keyword_lines(reader, look_for_keyword, nullptr, &wanted);
    if (reader.error != 0) {
        errno = reader.error;
        return code_from_errno();
    }
    return wanted.found ? KWNDX_ERROR_STALE : KWNDX_ERROR_NOT_FOUND;
}

bool valid_entry(const kwndx_help* help, int entry) {
    return help != nullptr && entry >= 0 && entry < help->index.count;
}

} // namespace

int check_entry(const kwndx_help& help, int entry, TopicTitle& title) {
    if (!find_title_nearby(help.message_fd, help.index, entry, title)) {
        std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[PASS_WINDOW_SIZE]);
        std::unique_ptr<TopicTitle[]> titles(new (std::nothrow) TopicTitle[MAX_KEYWORDS]);
        if (bytes == nullptr || titles == nullptr) return KWNDX_ERROR_NO_MEMORY;
        // The bytes just before the position cannot tell: one pass over
        // the file finds every line's start.
        ReadWindow window{bytes.get(), PASS_WINDOW_SIZE};
        if (!find_titles(help.message_fd, help.index, titles.get(), window)) return code_from_errno();
        title = titles[entry];
    }
    return title.in_place ? KWNDX_OK : KWNDX_ERROR_STALE;
}

void hold_help(kwndx_help& help) { help.references.fetch_add(1, std::memory_order_relaxed); }

void release_help(kwndx_help* help) {
    if (help == nullptr || help->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (help->message_fd >= 0) close(help->message_fd);
    delete help;
}

extern "C" {

int kwndx_open(const char* message_file, const char* index_file, kwndx_help** help, kwndx_problem* problem) {
    return kwndx_open_waiting(message_file, index_file, nullptr, nullptr, help, problem);
}

int kwndx_open_waiting(const char* message_file, const char* index_file, kwndx_wait_fn waiting, void* context,
                       kwndx_help** help, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr || help == nullptr) return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    *help = nullptr;
    auto* opened = new (std::nothrow) kwndx_help;
    if (opened == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    int code = KWNDX_ERROR_NO_MEMORY;
    try {
        Waiting told{waiting, context};
        code = open_help(message_file, index_file, told, *opened, problem);
    } catch (const std::bad_alloc&) {
        report_problem(problem, code, 0);
    }
    if (code != KWNDX_OK) {
        int error = errno;
        kwndx_close(opened);
        errno = error;
        return code;
    }
    *help = opened;
    return KWNDX_OK;
}

int kwndx_open_message(const char* message_file, kwndx_help** help, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr || help == nullptr) return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    *help = nullptr;
    auto* opened = new (std::nothrow) kwndx_help;
    if (opened == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    struct stat identity {};
    opened->message_fd = open_regular_file(message_file, &identity);
    if (opened->message_fd < 0) {
        int code = report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
        delete opened;
        return code;
    }
    *help = opened;
    return KWNDX_OK;
}

void kwndx_close(kwndx_help* help) { release_help(help); }

int kwndx_count(const kwndx_help* help) { return help == nullptr ? 0 : help->index.count; }

int kwndx_get_entry(const kwndx_help* help, int entry, kwndx_entry* out) {
    if (!valid_entry(help, entry) || out == nullptr) return KWNDX_ERROR_ARGUMENT;
    const KeywordEntry& held = help->index.entries[entry];
    out->keyword = held.keyword;
    out->keyword_length = std::strlen(held.keyword);
    out->position = held.position;
    return KWNDX_OK;
}

int kwndx_title(kwndx_help* help, int entry, char* title, std::size_t size, std::size_t* length) {
    if (!valid_entry(help, entry) || title == nullptr || size == 0) return KWNDX_ERROR_ARGUMENT;
    TopicTitle found{};
    int code = check_entry(*help, entry, found);
    if (code != KWNDX_OK) return code;
    std::size_t found_length = std::strlen(found.text);
    if (length != nullptr) *length = found_length;
    std::size_t kept = found_length < size - 1 ? found_length : size - 1;
    std::memcpy(title, found.text, kept);
    title[kept] = '\0';
    return KWNDX_OK;
}

int kwndx_lookup(kwndx_help* help, const char* keyword, std::size_t length, int* entry) {
    if (help == nullptr || (keyword == nullptr && length > 0) || entry == nullptr) return KWNDX_ERROR_ARGUMENT;
    int cut = -1;
    *entry = -1;
    for (int i = 0; i < help->index.count && *entry < 0; ++i) {
        const char* held = help->index.entries[i].keyword;
        bool same_length = std::strlen(held) == length;
        if (same_length && keyword_answers(held, keyword, length)) *entry = i;
        // A keyword of 10 bytes may be the start of a longer one, cut there.
        if (cut < 0 && !same_length && keyword_answers(held, keyword, length)) cut = i;
    }
    if (*entry < 0) *entry = cut;
    if (*entry < 0) {
        // A topic added to the message file since the index was written.
        try {
            return miss_or_stale(*help, keyword, length);
        } catch (const std::bad_alloc&) {
            return KWNDX_ERROR_NO_MEMORY;
        }
    }
    TopicTitle title{};
    return check_entry(*help, *entry, title);
}

} // extern "C"
