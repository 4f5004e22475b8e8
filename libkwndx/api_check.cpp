// kwndx-check's verdict on a help file, and its warnings as records.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/file_names.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/inspection.h"
#include "libkwndx/sized.h"
#include "platform/byte_reader.h"
#include "platform/files.h"

namespace {

constexpr std::size_t CHECK_WINDOW_SIZE = std::size_t{256} * 1024;

// One allocation holds all that a single call needs: the read buffer, the index as read, the scan
// of the message, the caller's callbacks and the alignment table. A null callback means that kind
// of record is not wanted. The callbacks given share the one `context`.
struct Check {
    unsigned char window[CHECK_WINDOW_SIZE];
    IndexReading index;
    Inspection inspection;
    ByteReader message;
    kwndx_warning_fn warn;
    kwndx_scanned_fn scanned;
    kwndx_difference_fn difference;
    kwndx_warned_fn warned;
    void* context;
    // The length of the longest common subsequence of the two lists'
    // keywords, from entry i of today's and entry j of the index's on.
    std::int16_t common_after[MAX_KEYWORDS + 1][MAX_KEYWORDS + 1];
};

// A Check closes the message file it read when it is freed: the lines
// that a caller asks for are counted from it until then.
struct CheckFreed {
    // The reader is a member of the Check, so it is closed before the memory goes. This also runs
    // on early returns where no message was attached, as when the message file cannot be opened,
    // so byte_reader_close has to accept a reader in its initial state.
    void operator()(Check* check) const {
        byte_reader_close(check->message);
        delete check;
    }
};
using CheckHeld = std::unique_ptr<Check, CheckFreed>;

// The inspection's sink: `context` is the Check that inspect_read registered. A warning goes to
// both callbacks where both are set, first to `warn`, then to `warned`, and `kind` reaches
// `warned` alone. The records are locals and their text is borrowed from `words`, so a callback
// that keeps any of it has to copy it. A warning without a keyword has a null pointer and length
// 0.
void hand_on(const Place& place, const char* kind, const char* keyword, const std::string& words, void* context) {
    auto& check = *static_cast<Check*>(context);
    std::size_t keyword_length = keyword != nullptr ? std::strlen(keyword) : 0;
    if (check.warn != nullptr) {
        kwndx_warning warning{};
        warning.line = place.line;
        warning.column = place.column;
        warning.offset = place.offset;
        warning.keyword = keyword;
        warning.keyword_length = keyword_length;
        warning.text = words.c_str();
        check.warn(&warning, check.context);
    }
    if (check.warned != nullptr) {
        kwndx_warned warned{};
        warned.size = sizeof warned;
        warned.line = place.line;
        warned.column = place.column;
        warned.offset = place.offset;
        warned.keyword = keyword;
        warned.keyword_length = keyword_length;
        warned.text = words.c_str();
        warned.kind = kind;
        check.warned(&warned, check.context);
    }
}

// The inspection over what `c.message` reads: the count of entries, or -1
// with errno set. The reader stays open: the lines of the entries that a
// caller asks for are counted from it.
int inspect_read(Check& c) {
    // The sink is set before the scan starts, because warnings are handed on while it runs. A
    // caller may therefore have received warnings from a scan that ends in a read error.
    c.inspection.sink = hand_on;
    c.inspection.sink_context = &c;
    int count = inspect_message_file(c.message, c.inspection);
    int read_error = c.message.error;
    // Callers turn the -1 into a code through errno, so the reader's own error is put there last,
    // over whatever the inspection left. After a read error no entry is handed to `scanned`: the
    // list would be of part of the file.
    errno = read_error;
    if (read_error != 0) return -1;
    for (int i = 0; i < count && c.scanned != nullptr; ++i) {
        const KeywordEntry& entry = c.inspection.entries[i];
        // Filled by position: the values must stay in the order of kwndx_scanned's fields.
        kwndx_scanned scanned{entry.keyword,
                              std::strlen(entry.keyword),
                              entry.position,
                              keyword_line_of(c.inspection, i),
                              c.inspection.keyword_column[i],
                              c.inspection.keyword_offset[i]};
        c.scanned(i, &scanned, c.context);
    }
    return count;
}

// ... over the open message file `fd`, which closes with the Check.
int inspect(Check& c, int fd) {
    byte_reader_attach(c.message, fd, c.window, CHECK_WINDOW_SIZE);
    return inspect_read(c);
}

// The position counts as well as the keyword: text added above a topic makes its index entry
// differ though its keyword is unchanged.
bool same_entry(const KeywordEntry& a, const KeywordEntry& b) {
    return a.position == b.position && std::strcmp(a.keyword, b.keyword) == 0;
}

// The first entry in which the index and the file now differ.
void find_difference(const Check& c, int now_count, kwndx_verdict& v) {
    // Walks both lists while they agree and records the first entry where they part. With A, B, C
    // in the index and A, C in the file, `difference` is 1, the index's keyword B and the file's
    // C. Where one list is merely longer, as 3 entries against 5 that begin alike, `difference` is
    // 3 and the shorter side keeps position -1 and the empty keyword of the reset verdict.
    const IndexReading& index = c.index;
    const KeywordEntry* now = c.inspection.entries;
    int i = 0;
    while (i < index.count && i < now_count && same_entry(index.entries[i], now[i])) ++i;
    // Equal lists leave the verdict's state as the caller's reset set it, and `difference` at the
    // -1 from judge.
    if (i == index.count && i == now_count) return;
    v.state = KWNDX_STALE;
    v.difference = i;
    v.index_position = v.now_position = -1;
    if (i < index.count) {
        // Copied rather than pointed to, since the verdict outlives the Check. The whole array is
        // copied, so an entry's keyword array must be no smaller than the verdict's.
        std::memcpy(v.index_keyword, index.entries[i].keyword, sizeof v.index_keyword);
        v.index_position = index.entries[i].position;
    }
    if (i < now_count) {
        std::memcpy(v.now_keyword, now[i].keyword, sizeof v.now_keyword);
        v.now_position = now[i].position;
    }
}

// Leaves the position out, so that a topic that merely moved still pairs with its old entry in
// list_differences.
bool same_keyword(const KeywordEntry& a, const KeywordEntry& b) { return std::strcmp(a.keyword, b.keyword) == 0; }

// Hands one difference on; false where the callback stops the list.
bool tell_difference(Check& c, int kind, int old_entry, int now_entry) {
    // An entry number of -1 means the list has no such entry; at least one of the two must be
    // real, as the keyword is taken from the file's entry first and else from the index's. For a
    // removed keyword the line, column and offset stay 0. The callback must not be null: judge
    // tests that before it asks for the list.
    const KeywordEntry* now = c.inspection.entries;
    const KeywordEntry* old = c.index.entries;
    kwndx_difference d{};
    d.size = sizeof d;
    d.kind = kind;
    d.index_entry = old_entry;
    d.now_entry = now_entry;
    d.keyword = now_entry >= 0 ? now[now_entry].keyword : old[old_entry].keyword;
    d.keyword_length = std::strlen(d.keyword);
    d.index_position = old_entry >= 0 ? old[old_entry].position : -1;
    d.now_position = now_entry >= 0 ? now[now_entry].position : -1;
    if (now_entry >= 0) {
        d.line = keyword_line_of(c.inspection, now_entry);
        d.column = c.inspection.keyword_column[now_entry];
        d.offset = c.inspection.keyword_offset[now_entry];
    }
    return c.difference(&d, c.context) == 0;
}

// The two lists of entries aligned by their keywords, each difference to
// the callback in order. False where it stopped them.
bool list_differences(Check& c, int found) {
    // Aligns the lists by their longest common subsequence, so that one inserted topic is told as
    // one addition and not as a change of every entry after it. Index A, B, C against file A, C,
    // D: A pairs, B is told as removed, C pairs, D is told as added.
    const KeywordEntry* now = c.inspection.entries;
    const KeywordEntry* old = c.index.entries;
    int held = c.index.count;
    auto& common = c.common_after;
    // Filled from the ends backwards, as each cell needs the ones after it. Row `found` and column
    // `held` are the empty remainders, 0 each; they are why the table has one row and one column
    // more than MAX_KEYWORDS, which neither count may exceed.
    for (int i = found; i >= 0; --i) {
        for (int j = held; j >= 0; --j) {
            if (i == found || j == held) {
                common[i][j] = 0;
            } else if (same_keyword(now[i], old[j])) {
                common[i][j] = static_cast<std::int16_t>(common[i + 1][j + 1] + 1);
            } else {
                common[i][j] = std::max(common[i + 1][j], common[i][j + 1]);
            }
        }
    }
    int i = 0;
    int j = 0;
    while (i < found || j < held) {
        // The keywords pair up: nothing is told unless the position differs, and both lists
        // advance.
        if (i < found && j < held && same_keyword(now[i], old[j]) && common[i][j] == common[i + 1][j + 1] + 1) {
            if (now[i].position != old[j].position && !tell_difference(c, KWNDX_DIFFERENCE_MOVED, j, i)) return false;
            ++i;
            // Drops the index's entry if that keeps at least as long a common rest. The tie goes
            // to removal, so a renamed keyword is told as the old one removed, then the new one
            // added.
            ++j;
        } else if (j < held && (i == found || common[i][j + 1] >= common[i + 1][j])) {
            if (!tell_difference(c, KWNDX_DIFFERENCE_REMOVED, j, -1)) return false;
            ++j;
        } else {
            if (!tell_difference(c, KWNDX_DIFFERENCE_ADDED, -1, i)) return false;
            ++i;
        }
    }
    return true;
}

// Compares the message file with its index and fills `v`, which the caller has reset. A missing,
// malformed or stale index is a verdict, returned with KWNDX_OK; error codes are for files that
// could not be judged and for a list that the callback stopped.
int judge(Check& c, const char* message_name, const char* index_name, kwndx_verdict& v, kwndx_problem* problem) {
    struct stat identity {};
    // The message is opened first because its identity is what lets the index's opening notice
    // that both names lead to the same file.
    int fd = open_regular_file(message_name, &identity);
    if (fd < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    bool looks_like_index = false;
    IndexOpening opening = open_and_read_index(WaitNotice{}, index_name, identity, c.index, looks_like_index);
    int code = KWNDX_OK;
    if (opening == IndexOpening::IsMessageFile) code = report_problem(problem, KWNDX_ERROR_SAME_FILE, KWNDX_FILE_INDEX);
    if (opening == IndexOpening::Unreadable) code = report_problem(problem, code_from_errno(), KWNDX_FILE_INDEX);
    if (opening == IndexOpening::Locked) code = report_problem(problem, KWNDX_ERROR_LOCKED, KWNDX_FILE_INDEX);
    if (code != KWNDX_OK) {
        // Until inspect attaches it to the reader, the descriptor is judge's own to close; after
        // that the Check closes it.
        close_keeping_errno(fd);
        return code;
    }
    int now_count = inspect(c, fd);
    if (now_count < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
    // Set before the index is looked at, so the entry count and warnings are there in each
    // verdict, even without a usable index.
    v.entries_now = now_count;
    v.warnings = c.inspection.warnings;
    v.difference = -1;
    if (opening == IndexOpening::Missing) {
        v.state = KWNDX_NO_INDEX;
    } else if (!c.index.well_formed) {
        v.state = KWNDX_MALFORMED;
        v.problem.code = KWNDX_ERROR_MALFORMED;
        v.problem.file = KWNDX_FILE_INDEX;
        v.problem.offset = c.index.error_offset;
        v.problem.line = c.index.error_line;
        v.problem.column = c.index.error_column;
        std::snprintf(v.problem.expected, sizeof v.problem.expected, "%s", c.index.error);
    } else {
        v.entries_index = c.index.count;
        find_difference(c, now_count, v);
        // The list is made for a stale index alone, and after find_difference: a caller that stops
        // it still has the first difference in the verdict.
        if (v.state == KWNDX_STALE && c.difference != nullptr && !list_differences(c, now_count))
            return KWNDX_ERROR_STOPPED;
    }
    return KWNDX_OK;
}

CheckHeld new_check(kwndx_warning_fn warn, kwndx_scanned_fn scanned, void* context,
                    kwndx_difference_fn difference = nullptr, kwndx_warned_fn warned = nullptr) {
    // Without an initializer the window and the table are left unset, which spares clearing them;
    // list_differences writes each cell before reading it. A failed allocation gives an empty
    // holder, which the callers must test.
    CheckHeld c(new (std::nothrow) Check);
    if (c != nullptr) {
        c->warn = warn;
        c->scanned = scanned;
        c->difference = difference;
        c->warned = warned;
        c->context = context;
    }
    return c;
}

} // namespace

extern "C" int kwndx_inspect(const char* message_file, kwndx_warning_fn warn, kwndx_scanned_fn scanned, void* context,
                             long long* warnings, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr) return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    return guarded(problem, [&]() -> int {
        CheckHeld c = new_check(warn, scanned, context);
        if (c == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
        struct stat identity {};
        int fd = open_regular_file(message_file, &identity);
        if (fd < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
        // The code is taken from errno before `c` is destroyed, so closing the file cannot change
        // it. `warnings` is written on success alone.
        if (inspect(*c, fd) < 0) return report_problem(problem, code_from_errno(), KWNDX_FILE_MESSAGE);
        if (warnings != nullptr) *warnings = c->inspection.warnings;
        return KWNDX_OK;
    });
}

extern "C" int kwndx_inspect_memory(const void* message, std::size_t length, const kwndx_check_options* given,
                                    long long* warnings) {
    // A null message is accepted with length 0, as an empty message.
    if ((message == nullptr && length > 0) || !sized_fits(given)) return KWNDX_ERROR_ARGUMENT;
    return guarded(nullptr, [&]() -> int {
        kwndx_check_options options{};
        // The local options start zeroed, so a callback that is not filled in stays null and is
        // not called.
        sized_read(options, given);
        // There is no index here to compare with, so the difference callback is passed as null.
        CheckHeld c = new_check(options.warn, options.scanned, options.context, nullptr, options.warned);
        if (c == nullptr) return KWNDX_ERROR_NO_MEMORY;
        // Scanned where the bytes are: an editor's buffer of any size is
        // neither copied nor written to a file first.
        byte_reader_attach_memory(c->message, static_cast<const unsigned char*>(message), length);
        if (inspect_read(*c) < 0) return code_from_errno();
        if (warnings != nullptr) *warnings = c->inspection.warnings;
        return KWNDX_OK;
    });
}

extern "C" int kwndx_check(const char* message_file, const char* index_file, kwndx_verdict* verdict,
                           kwndx_warning_fn warn, void* context, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr || verdict == nullptr) return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    *verdict = kwndx_verdict{};
    return guarded(problem, [&]() -> int {
        CheckHeld c = new_check(warn, nullptr, context);
        if (c == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
        // Without an index name, it is derived from the message file's, as for a build given one
        // name.
        std::string index = index_file != nullptr ? index_file : index_file_name(message_file, nullptr);
        return judge(*c, message_file, index.c_str(), *verdict, problem);
    });
}

extern "C" int kwndx_check_with(const char* message_file, const char* index_file, const kwndx_check_options* given,
                                kwndx_verdict* verdict, kwndx_problem* problem) {
    if (problem != nullptr) *problem = kwndx_problem{};
    if (message_file == nullptr || verdict == nullptr || !sized_fits(given))
        return report_problem(problem, KWNDX_ERROR_ARGUMENT, 0);
    *verdict = kwndx_verdict{};
    return guarded(problem, [&]() -> int {
        kwndx_check_options options{};
        sized_read(options, given);
        // Unlike kwndx_check, this passes on `scanned`, `difference` and `warned` too, so the
        // caller can get the entries and the full list of differences besides the verdict.
        CheckHeld c = new_check(options.warn, options.scanned, options.context, options.difference, options.warned);
        if (c == nullptr) return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
        std::string index = index_file != nullptr ? index_file : index_file_name(message_file, nullptr);
        return judge(*c, message_file, index.c_str(), *verdict, problem);
    });
}
