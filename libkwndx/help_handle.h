// What a handle on a help file holds, and what the API's parts share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "libkwndx/index_reader.h"
#include "libkwndx/internal.h"
#include "libkwndx/kwndx.h"
#include "libkwndx/topic_reader.h"

// A failure as kwndx_last_error() tells it: code, file and errno in one
// word, so that threads sharing a handle never see half of one.
struct FailureRecord {
    std::atomic<std::uint64_t> packed{0};
};

// The end of the last long topic whose end a walk found, and the message
// file as it was then: the readings of that topic that follow (a range,
// then its texts) take it rather than walk the topic again.
struct FoundTopicEnd {
    std::int64_t position = -1; // where the topic begins; -1 for none
    std::int64_t end = 0;
    std::int64_t file_size = 0; // the file as the walk watched it
    std::int64_t file_seconds = 0;
    long file_nanoseconds = 0;
};

// The entries as the loose lookup takes them, made at its first call: the
// entries that are their keyword's first (a duplicate is one keyword), and
// each keyword as people read it, in the handle's set.
struct LooseKeywords {
    bool first[MAX_KEYWORDS] = {};
    std::string shown[MAX_KEYWORDS];
};

// The keywords of the message file's keyword lines, as the last whole
// walk found them, and the file as it was then: a lookup that misses asks
// them whether the file has a topic the index lacks, and walks the file
// again only where it has changed.
struct FileKeywords {
    bool walked = false;
    std::vector<std::string> keywords;
    std::int64_t file_size = 0;
    std::int64_t file_seconds = 0;
    long file_nanoseconds = 0;
};

struct kwndx_help {
    int message_fd = -1;                            // closed with the handle
    struct stat message_identity {};                // the message file as it was opened
    IndexReading index{};                           // the entries, as read when the handle was opened
    std::uint8_t keyword_length[MAX_KEYWORDS] = {}; // of each entry's keyword, for lookups
    std::int64_t last_position = -1;                // the furthest entry's, -1 for none
    std::string message_name;                       // as the caller named the files, for kwndx_last_error()
    std::string index_name;
    mutable FailureRecord last_failure;
    mutable std::mutex found_lock; // threads share the handle
    mutable FoundTopicEnd found_end;
    int scanned_because = 0; // a kwndx_state: why the entries come from a scan, 0 for none
    std::string charset;     // the help file's character set, "" for none
    // Made when first needed, under the lock: threads share the handle.
    mutable std::mutex loose_lock;
    mutable std::unique_ptr<LooseKeywords> loose;
    mutable FileKeywords file_keywords;
    // The caller's own, and one for each text open on the handle: a text
    // read after kwndx_close() still reads its own file, never whatever
    // file has since taken the descriptor's number.
    std::atomic<int> references{1};

    kwndx_help() = default;
    kwndx_help(const kwndx_help&) = delete;
    kwndx_help& operator=(const kwndx_help&) = delete;
    ~kwndx_help();
};

// Takes one more reference on the handle, and gives one up: the last
// closes the message file and frees the handle.
void hold_help(kwndx_help& help);
void release_help(kwndx_help* help);

// Sets `problem` (when not null) for `code` about `file`, keeping errno
// for a failed system call; returns `code`.
int report_problem(kwndx_problem* problem, int code, int file);

// Why opening or reading a file failed, from errno.
int code_from_errno();

// The words of a problem record, as kwndx_problem_text() gives them.
std::string problem_words(const kwndx_problem& problem);

// Keeps a failure of a call on `help` for kwndx_last_error(), with the
// file it is about (-1: the file its code is about); returns `code`.
// KWNDX_OK and a callback's stop are no failures.
int note_failure(const kwndx_help* help, int code, int file = -1);
// ... and of an open, on this thread, for kwndx_last_error(null).
void remember_open_failure(int code, int file);
// The names of the files an open on this thread is about, for the same.
void note_open_names(const std::string& message_name, const std::string& index_name);
std::uint64_t pack_failure(int code, int file, int error);
void unpack_failure(std::uint64_t packed, kwndx_problem& problem);

// Whether entry `entry` of the handle follows its own keyword line, with
// its title when it has one. KWNDX_OK, KWNDX_ERROR_STALE or an error. A
// message file that ends before the furthest entry was cut short (a copy
// that failed, a rewrite under way): every entry is out of date then.
int check_entry(const kwndx_help& help, int entry, TopicTitle& title);
// Whether the message file, as the handle was opened on it, ends before
// the furthest entry.
bool ends_before_index(const kwndx_help& help);

// Whether the topic at `position`, which runs to the end of the file, is
// cut short: the index has entries after it, which an index that is up to
// date cannot have.
bool cut_short(const kwndx_help& help, std::int64_t position);

// How many bytes one read of entry `entry`'s topic takes: up to the next
// entry's position and a little more (0 where its position is negative).
std::size_t one_read_size(const kwndx_help& help, int entry);
// The entry's topic, as it stands, from that one read (`first` bytes, as
// one_read_size() gives them) into `into` (`room` bytes, no fewer than
// `first` for the read to be made), checked as a text's opening checks it:
// `served` where it ends within the read, with its `length`; else the
// caller reads it as a text.
int topic_into(const kwndx_help& help, int entry, bool trusted, std::size_t first, unsigned char* into,
               std::size_t room, std::int64_t& length, bool& served);
