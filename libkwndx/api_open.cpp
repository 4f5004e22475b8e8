// Opening a help file: by name, from descriptors, from memory; from its
// index, or from a scan of the message file where the index cannot serve.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/memory_file.h"
#include "libkwndx/scanner.h"
#include "libkwndx/sized.h"
#include "platform/byte_reader.h"
#include "platform/files.h"

namespace {

// The window a scan-open reads the message file in.
constexpr std::size_t SCAN_WINDOW_SIZE = std::size_t{256} * 1024;

// What the caller asked to be told of a wait for the index's lock.
struct Waiting {
    // May be null: the notice then carries no function, and tell_caller() is not reached through
    // it.
    kwndx_wait_fn tell;
    void* context;
};

// Fits the caller's function to the shape WaitNotice takes. `waiting` points at a local of
// open_index_by_name(), which lives until the index has been read.
void tell_caller(void* waiting) {
    const auto& w = *static_cast<const Waiting*>(waiting);
    w.tell(w.context);
}

// Adds to the record the place and the expected text that the reading left in the handle. These
// have to be copied out here, since a failed open destroys the handle.
int malformed(const kwndx_help& help, kwndx_problem* problem) {
    if (problem != nullptr) {
        report_problem(problem, KWNDX_ERROR_MALFORMED, KWNDX_FILE_INDEX);
        problem->offset = help.index.error_offset;
        problem->line = help.index.error_line;
        problem->column = help.index.error_column;
        std::snprintf(problem->expected, sizeof problem->expected, "%s", help.index.error);
    }
    return KWNDX_ERROR_MALFORMED;
}

// Each way the opening can end gets its own code, because serve_from_scan() goes by it: a missing
// or malformed index can be replaced by a scan, a locked or unreadable one cannot. Whether the
// index is well formed is asked only once it has been read.
int open_index_by_name(kwndx_help& help, const char* index_name, const struct stat& message,
                       const kwndx_open_options& options, kwndx_problem* problem) {
    bool looks_like_index = false;
    Waiting waiting{options.waiting, options.context};
    WaitNotice notice{waiting.tell != nullptr ? tell_caller : nullptr, &waiting};
    switch (open_and_read_index(notice, index_name, message, help.index, looks_like_index)) {
    case IndexOpening::Missing: return report_problem(problem, KWNDX_ERROR_NO_INDEX, KWNDX_FILE_INDEX);
    case IndexOpening::IsMessageFile:
        // report_problem() leaves this field alone, so it may be set first.
        if (problem != nullptr) problem->begins_as_index = looks_like_index ? 1 : 0;
        return report_problem(problem, KWNDX_ERROR_SAME_FILE, KWNDX_FILE_INDEX);
    case IndexOpening::Unreadable: return report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    case IndexOpening::Locked: return report_problem(problem, KWNDX_ERROR_LOCKED, KWNDX_FILE_INDEX);
    case IndexOpening::Read: break;
    }
    return help.index.well_formed ? KWNDX_OK : malformed(help, problem);
}

// The index from a descriptor the caller holds: read as it stands, from
// its start, without a lock (a lock taken on a duplicate would be the
// caller's own).
int open_index_by_descriptor(kwndx_help& help, int index_fd, const struct stat& message, kwndx_problem* problem) {
    struct stat identity {};
    if (fstat(index_fd, &identity) != 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    // A directory gets EISDIR, which ends as KWNDX_ERROR_SYSTEM with its own words; a pipe or a
    // socket ends as KWNDX_ERROR_NOT_REGULAR.
    if (!S_ISREG(identity.st_mode)) {
        errno = S_ISDIR(identity.st_mode) ? EISDIR : NOT_A_REGULAR_FILE;
        return report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    }
    // Checked before reading, so that a message file handed in twice is named as such and not
    // reported as a malformed index.
    if (same_file(identity, message)) return report_problem(problem, KWNDX_ERROR_SAME_FILE, KWNDX_FILE_INDEX);
    if (!read_index_file(index_fd, help.index, identity.st_size))
        return report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    return help.index.well_formed ? KWNDX_OK : malformed(help, problem);
}

// The index from bytes in memory.
int open_index_in_memory(kwndx_help& help, const void* index, std::size_t length, kwndx_problem* problem) {
    // Copies no more than the reading's buffer holds, but read_index() is told the full length as
    // well. If the buffer held 100 bytes and 150 were given, it would get 100 bytes and the length
    // 150.
    std::size_t kept = std::min(length, sizeof help.index.bytes);
    if (kept > 0) std::memcpy(help.index.bytes, index, kept);
    help.index.bytes_read = kept;
    read_index(help.index.bytes, kept, static_cast<std::int64_t>(length), help.index);
    return help.index.well_formed ? KWNDX_OK : malformed(help, problem);
}

// The entries kwndx would write now, from one scan of the message file.
int scan_entries(const kwndx_help& help, IndexReading& now) {
    // Allocated without throwing, so that a lack of memory comes back as a code like the other
    // failures here.
    std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[SCAN_WINDOW_SIZE]);
    if (window == nullptr) return KWNDX_ERROR_NO_MEMORY;
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, 0, window.get(), SCAN_WINDOW_SIZE);
    now.count = scan_message_file(reader, now.entries);
    now.well_formed = true;
    // The reader keeps its error instead of stopping the call, so the count and entries are set
    // before it is looked at; on any other code than KWNDX_OK the caller must not use them. errno
    // is set again for code_from_errno() and for the caller's report_problem().
    if (reader.error == 0) return KWNDX_OK;
    errno = reader.error;
    return code_from_errno();
}

// Order counts too: entry i is held against entry i. Twenty bytes added near the top of the
// message file move a later entry from 100 to 120, and the lists differ though the keywords are
// the same. Comparing the counts first keeps the loop inside both lists.
bool same_entries(const IndexReading& a, const IndexReading& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        if (a.entries[i].position != b.entries[i].position ||
            std::strcmp(a.entries[i].keyword, b.entries[i].keyword) != 0)
            return false;
    }
    return true;
}

// With KWNDX_OPEN_SCAN, what the index's opening gave is judged: a
// missing, malformed or stale index gives way to the entries of a scan.
int serve_from_scan(kwndx_help& help, int index_code, kwndx_problem* problem) {
    // KWNDX_UP_TO_DATE also stands for "no reason to replace the index yet" in the tests below.
    int because = KWNDX_UP_TO_DATE;
    if (index_code == KWNDX_ERROR_NO_INDEX) because = KWNDX_NO_INDEX;
    if (index_code == KWNDX_ERROR_MALFORMED) because = KWNDX_MALFORMED;
    // A lock, a system failure or one file given for both is passed on as it is, with the record
    // already filled: a scan does not cover it up.
    if (index_code != KWNDX_OK && because == KWNDX_UP_TO_DATE) return index_code;
    // This allocation throws; guarded(), around the whole open, turns that into
    // KWNDX_ERROR_NO_MEMORY.
    auto now = std::make_unique<IndexReading>();
    int code = scan_entries(help, *now);
    if (code != KWNDX_OK) return report_problem(problem, code, KWNDX_FILE_MESSAGE);
    // A well-formed index is still compared with a full scan, so opening with KWNDX_OPEN_SCAN
    // reads the message file through even when nothing has changed.
    if (because == KWNDX_UP_TO_DATE && same_entries(*now, help.index)) return KWNDX_OK;
    if (because == KWNDX_UP_TO_DATE) because = KWNDX_STALE;
    // Count, entries and keyword lengths have to change together. exact_entry() compares the
    // lengths before the bytes, so lengths left from the old index would make it pass over
    // keywords that are there.
    help.index.count = now->count;
    std::memcpy(help.index.entries, now->entries, sizeof now->entries);
    for (int i = 0; i < now->count; ++i)
        help.index.keyword_length[i] = static_cast<std::uint8_t>(std::strlen(now->entries[i].keyword));
    help.index.well_formed = true;
    help.scanned_because = because;
    // The index's failure may already stand in the record; it is emptied because the open now
    // succeeds.
    if (problem != nullptr) *problem = kwndx_problem{};
    return KWNDX_OK;
}

// Where the index comes from.
struct IndexSource {
    const char* name = nullptr;  // a file name, or
    int fd = -1;                 // a descriptor, or
    const void* bytes = nullptr; // bytes in memory (with `from_memory`)
    std::size_t length = 0;
    bool from_memory = false;
    bool none = false; // there is none
};

// `none` is asked first: such a source has a null name and no descriptor, and would otherwise fall
// through to the opening by name.
int open_index(kwndx_help& help, const IndexSource& source, const struct stat& message,
               const kwndx_open_options& options, kwndx_problem* problem) {
    if (source.none) return report_problem(problem, KWNDX_ERROR_NO_INDEX, KWNDX_FILE_INDEX);
    if (source.from_memory) return open_index_in_memory(help, source.bytes, source.length, problem);
    if (source.fd >= 0) return open_index_by_descriptor(help, source.fd, message, problem);
    return open_index_by_name(help, source.name, message, options, problem);
}

// Opens the handle on `message_fd`, which it takes (`known`: the file's
// description, where the caller has just asked for it), and its index.
int open_on(int message_fd, const struct stat* known, const IndexSource& source, const kwndx_open_options& options,
            kwndx_help** help, kwndx_problem* problem, const std::string& message_name, const std::string& index_name) {
    // Owns the handle until the end, so each early return below destroys it and, through its
    // destructor, closes the message file.
    std::unique_ptr<kwndx_help> opened(new (std::nothrow) kwndx_help);
    if (opened == nullptr) {
        // No handle exists to own the descriptor yet, so it is closed by hand.
        close_keeping_errno(message_fd);
        errno = ENOMEM;
        return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    }
    // Set before the names are copied, since a copy can throw: from here on the destructor closes
    // the descriptor.
    opened->message_fd = message_fd;
    opened->message_name = message_name;
    opened->index_name = index_name;
    struct stat identity {};
    if (known != nullptr) {
        identity = *known;
    } else if (fstat(message_fd, &identity) != 0) {
        return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    }
    // A descriptor handed in by a caller has not been checked until now, and the positions and
    // sizes used later make sense for a regular file.
    if (!S_ISREG(identity.st_mode)) {
        errno = S_ISDIR(identity.st_mode) ? EISDIR : NOT_A_REGULAR_FILE;
        return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    }
    // Kept because ends_before_index() later holds the size against the furthest entry.
    opened->message_identity = identity;
    // An empty name means the same as none, and titles are then given as the file holds them.
    // Doing this before the index is opened lets an unknown set fail without waiting for the lock.
    if (options.charset != nullptr && options.charset[0] != '\0') {
        int code = set_handle_charset(*opened, options.charset);
        if (code != KWNDX_OK) return report_problem(problem, code, 0);
    }
    int code = open_index(*opened, source, identity, options, problem);
    // Runs on success as well as failure, since a well-formed index may still be stale.
    if ((options.flags & KWNDX_OPEN_SCAN) != 0) code = serve_from_scan(*opened, code, problem);
    if (code != KWNDX_OK) return code;
    // Has to follow serve_from_scan(), which may have replaced the entries and their lengths.
    std::memcpy(opened->keyword_length, opened->index.keyword_length, static_cast<std::size_t>(opened->index.count));
    // The furthest position, whatever the order of the entries: 40, 900 and 300 give 900. If the
    // message file has 500 bytes, check_entry() then answers KWNDX_ERROR_STALE without reading it.
    for (int i = 0; i < opened->index.count; ++i)
        opened->last_position = std::max(opened->last_position, opened->index.entries[i].position);
    *help = opened.release();
    return KWNDX_OK;
}

// The caller's options as this library knows them; false for a record
// too small to hold its size, or a flag not known here.
bool take_options(const kwndx_open_options* given, kwndx_open_options& options) {
    if (!sized_fits(given)) return false;
    sized_read(options, given);
    // Masks out the known flag; any bit that is left refuses the options, so a caller is not led
    // to believe that an unknown flag took effect.
    return (options.flags & ~KWNDX_OPEN_SCAN) == 0;
}

int open_by_name(const char* message_file, const char* index_file, const kwndx_open_options* given, kwndx_help** help,
                 kwndx_problem* problem) {
    kwndx_open_options options{};
    // `help` is not written to until the arguments have passed: a refusal here leaves the caller's
    // pointer as it was, a later failure leaves it null.
    if (message_file == nullptr || help == nullptr || !take_options(given, options))
        return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    *help = nullptr;
    struct stat identity {};
    // An index name that is given is taken as it stands; otherwise it is derived as
    // kwndx_index_name() does with a null `index_given`.
    std::string index_name = index_file != nullptr ? index_file : index_file_name(message_file, nullptr);
    note_open_names(message_file, index_name);
    int fd = open_regular_file(message_file, &identity);
    if (fd < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    IndexSource source;
    // Borrowed from the local string, which outlives the call to open_on().
    source.name = index_name.c_str();
    return open_on(fd, &identity, source, options, help, problem, message_file, index_name);
}

// Runs an open, guarded, with its problem record emptied first, and
// remembers why it failed for kwndx_last_error(null). Where the caller
// gives no record, one of its own: the record says which file a failure
// is about.
template <class Open> int open_remembered(kwndx_problem* given, Open open) {
    kwndx_problem own{};
    kwndx_problem* problem = given != nullptr ? given : &own;
    *problem = kwndx_problem{};
    // The open is handed a record that is never null, so the file can be read from it afterwards
    // even if the caller gave none.
    int code = guarded(problem, [&]() -> int { return open(problem); });
    if (code == KWNDX_OK) return code;
    // errno goes into the thread's record and is also left in place for the caller. A success
    // returns before this and keeps the failure remembered earlier.
    int error = errno;
    remember_open_failure(code, problem->file);
    errno = error;
    return code;
}

} // namespace

extern "C" {

int kwndx_open(const char* message_file, const char* index_file, kwndx_help** help, kwndx_problem* problem) {
    return kwndx_open_with(message_file, index_file, nullptr, help, problem);
}

int kwndx_open_waiting(const char* message_file, const char* index_file, kwndx_wait_fn waiting, void* context,
                       kwndx_help** help, kwndx_problem* problem) {
    kwndx_open_options options{};
    // take_options() judges the record by this size before it looks at any other field, so it has
    // to be set.
    options.size = sizeof options;
    options.waiting = waiting;
    options.context = context;
    return kwndx_open_with(message_file, index_file, &options, help, problem);
}

int kwndx_open_with(const char* message_file, const char* index_file, const kwndx_open_options* options,
                    kwndx_help** help, kwndx_problem* problem) {
    return open_remembered(
        problem, [&](kwndx_problem* p) -> int { return open_by_name(message_file, index_file, options, help, p); });
}

int kwndx_open_fd(int message_fd, int index_fd, const kwndx_open_options* given, kwndx_help** help,
                  kwndx_problem* problem) {
    return open_remembered(problem, [&](kwndx_problem* p) -> int {
        kwndx_open_options options{};
        // A negative message descriptor is refused, while a negative index descriptor means there
        // is no index: the open then fails with KWNDX_ERROR_NO_INDEX unless KWNDX_OPEN_SCAN is
        // given.
        if (message_fd < 0 || help == nullptr || !take_options(given, options))
            return report_problem(p, KWNDX_ERROR_ARGUMENT, 0);
        *help = nullptr;
        std::string message_name = "descriptor " + std::to_string(message_fd);
        std::string index_name = index_fd < 0 ? "" : "descriptor " + std::to_string(index_fd);
        note_open_names(message_name, index_name);
        // The handle closes what it holds, so it takes a duplicate and the caller's descriptor
        // stays the caller's to close. The index descriptor is used as it is, because the handle
        // does not keep it.
        int fd = fcntl(message_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return report_problem(p, code_from_errno(), KWNDX_FILE_MESSAGE);
        IndexSource source;
        source.fd = index_fd;
        source.none = index_fd < 0;
        return open_on(fd, nullptr, source, options, help, p, message_name, index_name);
    });
}

int kwndx_open_memory(const void* message, std::size_t message_length, const void* index, std::size_t index_length,
                      const kwndx_open_options* given, kwndx_help** help, kwndx_problem* problem) {
    return open_remembered(problem, [&](kwndx_problem* p) -> int {
        kwndx_open_options options{};
        if ((message == nullptr && message_length > 0) || help == nullptr || !take_options(given, options))
            return report_problem(p, KWNDX_ERROR_ARGUMENT, 0);
        *help = nullptr;
        const std::string message_name = "the message file in memory";
        const std::string index_name = "the index in memory";
        note_open_names(message_name, index_name);
        // Gives the bytes a descriptor, so that the rest of the open and the later title reads
        // work as they do for a named file.
        int fd = memory_file_of(message, message_length);
        if (fd < 0) return report_problem(p, code_from_errno(), KWNDX_FILE_MESSAGE);
        IndexSource source;
        source.bytes = index;
        source.length = index_length;
        // The pointer decides, not the length: a non-null index of 0 bytes is still read and
        // judged as an index, while a null one counts as missing, whatever its length.
        source.from_memory = index != nullptr;
        source.none = index == nullptr;
        return open_on(fd, nullptr, source, options, help, p, message_name, index_name);
    });
}

// Opens the message file alone: no index is looked for and no options are taken, so open_on() is
// not used.
int kwndx_open_message(const char* message_file, kwndx_help** help, kwndx_problem* problem) {
    return open_remembered(problem, [&](kwndx_problem* p) -> int {
        if (message_file == nullptr || help == nullptr) return report_problem(p, KWNDX_ERROR_ARGUMENT, 0);
        *help = nullptr;
        // Made before the file is opened, so a lack of memory leaves no descriptor to close.
        std::unique_ptr<kwndx_help> opened(new (std::nothrow) kwndx_help);
        if (opened == nullptr) return report_problem(p, KWNDX_ERROR_NO_MEMORY, 0);
        note_open_names(message_file, "");
        // On failure the handle holds a negative descriptor, which its destructor knows not to
        // close.
        opened->message_fd = open_regular_file(message_file, &opened->message_identity);
        if (opened->message_fd < 0) return report_problem(p, code_from_errno(), KWNDX_FILE_MESSAGE);
        opened->message_name = message_file;
        *help = opened.release();
        return KWNDX_OK;
    });
}

// The reason is set by serve_from_scan() alone. An open without KWNDX_OPEN_SCAN does not compare
// the entries with the message file, so an index that is out of date does not show here.
int kwndx_scanned_because(const kwndx_help* help) { return help == nullptr ? KWNDX_UP_TO_DATE : help->scanned_because; }

} // extern "C"
