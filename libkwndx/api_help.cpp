// A help file's handle: opening the two files, the entries, lookups.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/loose_lookup.h"
#include "libkwndx/scanner.h"
#include "libkwndx/sized.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/reasons.h"

namespace {

// A window for the rare entry whose keyword line is longer than the bytes
// just before its position can tell: a pass over the whole file.
constexpr std::size_t PASS_WINDOW_SIZE = std::size_t{64} * 1024;

// Whether `keyword` answers to `held` as kwndx_lookup() takes it: the same
// bytes, or, where they are longer than a keyword can be, beginning with a
// keyword of 10 bytes (the scan cut it there).
bool keyword_answers(const char* held, const char* keyword, std::size_t length) {
    constexpr auto KEPT = static_cast<std::size_t>(MAX_KEYWORD_LEN);
    std::size_t held_length = std::strlen(held);
    if (held_length == length) return std::memcmp(held, keyword, length) == 0;
    return held_length == KEPT && length > KEPT && std::memcmp(held, keyword, KEPT) == 0;
}

bool keep_keyword(const KeywordLine& line, void* keywords) {
    static_cast<std::vector<std::string>*>(keywords)->emplace_back(line.keyword);
    return true;
}

// Whether the message file, as `now` finds it, is as the last whole walk
// found it.
bool walked_as_now(const FileKeywords& walked, const struct stat& now) {
    return walked.walked && walked.file_size == static_cast<std::int64_t>(now.st_size) &&
           walked.file_seconds == static_cast<std::int64_t>(now.st_mtim.tv_sec) &&
           walked.file_nanoseconds == now.st_mtim.tv_nsec;
}

// Walks the whole message file for its keywords, kept with the file as
// the walk found it where it did not change meanwhile. A kwndx_code.
int walk_file_keywords(const kwndx_help& help, const struct stat& before) {
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[PASS_WINDOW_SIZE]);
    if (bytes == nullptr) return KWNDX_ERROR_NO_MEMORY;
    FileKeywords found;
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, 0, bytes.get(), PASS_WINDOW_SIZE);
    walk_keyword_lines(reader, keep_keyword, nullptr, &found.keywords);
    if (reader.error != 0) {
        errno = reader.error;
        return code_from_errno();
    }
    struct stat after {};
    if (fstat(help.message_fd, &after) != 0) return code_from_errno();
    found.walked = true;
    found.file_size = static_cast<std::int64_t>(before.st_size);
    found.file_seconds = static_cast<std::int64_t>(before.st_mtim.tv_sec);
    found.file_nanoseconds = before.st_mtim.tv_nsec;
    // A file that changed during the walk is walked again next time.
    if (!walked_as_now(found, after)) found.walked = false;
    help.file_keywords = std::move(found);
    return KWNDX_OK;
}

// Whether the message file as it is now has a keyword line for `keyword`,
// which the index lacks: one pass on the first miss, and again only where
// the file has changed since. KWNDX_ERROR_STALE when it has,
// KWNDX_ERROR_NOT_FOUND when not, or why it cannot be read.
int miss_or_stale(const kwndx_help& help, const char* keyword, std::size_t length) {
    struct stat now {};
    if (fstat(help.message_fd, &now) != 0) return code_from_errno();
    std::lock_guard<std::mutex> hold(help.loose_lock);
    if (!walked_as_now(help.file_keywords, now)) {
        int code = walk_file_keywords(help, now);
        if (code != KWNDX_OK) return code;
    }
    for (const std::string& held : help.file_keywords.keywords)
        if (keyword_answers(held.c_str(), keyword, length)) return KWNDX_ERROR_STALE;
    return KWNDX_ERROR_NOT_FOUND;
}

// The entry kwndx_lookup() finds, from the entries alone: the first whose
// keyword is the bytes; else, where they are longer than a keyword can
// be, the first 10-byte keyword they begin with. -1 for none.
int exact_entry(const kwndx_help& help, const char* keyword, std::size_t length) {
    constexpr auto KEPT = static_cast<std::size_t>(MAX_KEYWORD_LEN);
    // The lengths first: most entries are passed over on one byte.
    for (int i = 0; i < help.index.count; ++i) {
        if (help.keyword_length[i] == length && std::memcmp(help.index.entries[i].keyword, keyword, length) == 0)
            return i;
    }
    // A keyword of 10 bytes may be the start of a longer one, cut there.
    if (length <= KEPT) return -1;
    for (int i = 0; i < help.index.count; ++i) {
        if (help.keyword_length[i] == KEPT && std::memcmp(help.index.entries[i].keyword, keyword, KEPT) == 0) return i;
    }
    return -1;
}

int find(const kwndx_help& help, const std::string& word, kwndx_match& match) {
    match.entry = find_loosely(help, word, match.how, match.candidates, match.room, match.count);
    if (match.entry >= 0) return KWNDX_OK;
    if (match.count > 1) return KWNDX_ERROR_AMBIGUOUS;
    // None answers: perhaps a topic added since the index was written. The
    // bytes the file would hold for the word are looked for.
    std::string bytes;
    if (!word_for_file(help, word.data(), word.size(), bytes)) return KWNDX_ERROR_NOT_FOUND;
    return miss_or_stale(help, bytes.data(), bytes.size());
}

bool valid_entry(const kwndx_help* help, int entry) {
    return help != nullptr && entry >= 0 && entry < help->index.count;
}

} // namespace

bool cut_short(const kwndx_help& help, std::int64_t position) { return help.last_position > position; }

bool ends_before_index(const kwndx_help& help) {
    return help.last_position > static_cast<std::int64_t>(help.message_identity.st_size);
}

int check_entry(const kwndx_help& help, int entry, TopicTitle& title) {
    if (ends_before_index(help)) return KWNDX_ERROR_STALE;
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
    delete help;
}

kwndx_help::~kwndx_help() {
    if (message_fd >= 0) close(message_fd);
}

namespace {

// The entry's title, checked, as people read it in the handle's set
// (`converted`) or as the file holds it.
int entry_title(kwndx_help* help, int entry, char* title, std::size_t size, std::size_t* length, bool converted) {
    if (!valid_entry(help, entry) || title == nullptr || size == 0) return KWNDX_ERROR_ARGUMENT;
    TopicTitle found{};
    int code = guarded(nullptr, [&]() -> int { return check_entry(*help, entry, found); });
    if (code != KWNDX_OK) return note_failure(help, code);
    std::string shown = help->charset.empty() || !converted
                            ? std::string(found.text)
                            : text_for_people(*help, found.text, std::strlen(found.text));
    std::size_t found_length = shown.size();
    if (length != nullptr) *length = found_length;
    std::size_t kept = found_length < size - 1 ? found_length : size - 1;
    std::memcpy(title, shown.data(), kept);
    title[kept] = '\0';
    return KWNDX_OK;
}

} // namespace

extern "C" {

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
    return entry_title(help, entry, title, size, length, true);
}

int kwndx_title_bytes(kwndx_help* help, int entry, char* title, std::size_t size, std::size_t* length) {
    return entry_title(help, entry, title, size, length, false);
}

int kwndx_lookup(kwndx_help* help, const char* keyword, std::size_t length, int* entry) {
    if (help == nullptr || (keyword == nullptr && length > 0) || entry == nullptr) return KWNDX_ERROR_ARGUMENT;
    *entry = exact_entry(*help, keyword, length);
    if (*entry >= 0) return KWNDX_OK;
    // A topic added to the message file since the index was written.
    return note_failure(help, guarded(nullptr, [&]() -> int { return miss_or_stale(*help, keyword, length); }));
}

int kwndx_find(kwndx_help* help, const char* word, std::size_t length, kwndx_match* given) {
    if (help == nullptr || (word == nullptr && length > 0) || given == nullptr || !sized_fits(given))
        return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int {
                            kwndx_match match{};
                            sized_read(match, given);
                            if (match.room < 0 || (match.room > 0 && match.candidates == nullptr))
                                return KWNDX_ERROR_ARGUMENT;
                            int code = find(*help, std::string(word, length), match);
                            sized_write(given, match);
                            return code;
                        }));
}

int kwndx_filter(kwndx_help* help, const char* word, std::size_t length, int* entries, int room, int* count) {
    if (help == nullptr || (word == nullptr && length > 0) || room < 0 || (entries == nullptr && room > 0) ||
        count == nullptr)
        return KWNDX_ERROR_ARGUMENT;
    return guarded(nullptr, [&]() -> int {
        *count = filter_loosely(*help, std::string(word == nullptr ? "" : word, length), entries, room);
        return KWNDX_OK;
    });
}

} // extern "C"
