// A topic's text: its range in the message file, and its bytes read in
// pieces, as they stand or on their way to a person.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/indexed_end.h"
#include "platform/byte_reader.h"
#include "platform/printer.h"
#include "platform/read_at.h"

namespace {

// The window in which a topic's end is found. A topic that fits in it
// is read once: its bytes are served from there.
constexpr std::size_t TOPIC_WINDOW_SIZE = std::size_t{64} * 1024;
// Raw bytes put through the output path at a time: what they become
// (four bytes of UTF-8 for one, at most, and the converter's block)
// stays well inside the stream's buffer, which is drained between them.
constexpr std::size_t CONVERTED_STEP = 1024;
// What is read at a time for a little of a topic away from what was read
// last: the lines about it.
constexpr std::size_t NEARBY_BLOCK = std::size_t{16} * 1024;

// A walk from a topic's start to the next keyword line: the topic's length,
// and whether it found one or ran to the end of the file.
struct TopicWalk {
    std::int64_t length = 0;
    bool next_line_found = false;
};

void count_bytes(const unsigned char*, std::size_t length, void* context) {
    static_cast<TopicWalk*>(context)->length += static_cast<std::int64_t>(length);
}

bool stop_at_first_line(const KeywordLine&, void* context) {
    static_cast<TopicWalk*>(context)->next_line_found = true;
    return false;
}

// The output path's state, for a reading that converts or filters.
struct Conversion {
    Printer printer;
    TextStream out; // holds what the path made, never written to a file
    bool finished = false;
    std::size_t taken = 0; // of out's buffer, handed to the caller
};

} // namespace

struct kwndx_text {
    kwndx_help* help = nullptr; // held until the text is closed
    int entry = -1;
    int fd = -1;
    std::int64_t next = 0; // the next byte of the topic to read
    // Where this reading stops: a seek's end, else the topic's (-1: the
    // topic's end, not found yet).
    std::int64_t end = 0;
    std::int64_t topic_start = 0;
    std::int64_t topic_end = 0; // -1 while a reading of KWNDX_TEXT_OPEN_END has not found it
    // With the end not found yet: the bytes before `scanned` (where a piece
    // begins) are the topic's, walked as the text is read.
    std::int64_t scanned = 0;
    // How the reading converts, to start it afresh at a seek.
    std::string charset; // "" for none
    unsigned flags = 0;
    // The topic's first bytes as its end was found: [window_start,
    // window_start + window_length) of the file.
    std::int64_t window_start = 0;
    std::size_t window_length = 0;
    // The topic's end as the index tells it, once asked (-2 before, -1
    // where the index cannot tell): a range within it is read at once, and
    // the walk, when it meets the end, must meet it there.
    std::int64_t indexed_end = -2;
    // The file as it was when the text was opened: a read after it changed
    // gives KWNDX_ERROR_STALE, never a mix of two versions.
    ByteReader watch;
    std::unique_ptr<Conversion> conversion;
    unsigned char window[TOPIC_WINDOW_SIZE];
};

namespace {

// A reading that trusts the index: its entry is read where the index says,
// unchecked (KWNDX_TEXT_AS_INDEXED).
bool trusts_index(const kwndx_text& text) { return (text.flags & KWNDX_TEXT_AS_INDEXED) != 0; }

// A reading that finds the topic's end as it reads (KWNDX_TEXT_OPEN_END).
bool ends_as_read(const kwndx_text& text) { return (text.flags & KWNDX_TEXT_OPEN_END) != 0; }

// Where the reading stops now: the end of a seek's range, else the topic's
// end, else, while it is not found, as far as the topic is walked.
std::int64_t reading_end(const kwndx_text& text) {
    if (text.end >= 0) return text.end;
    return text.topic_end >= 0 ? text.topic_end : text.scanned;
}

// Where the last whole piece of `bytes` ends, from a piece's start: a
// piece ends after an LF or at 255 bytes, so after the last LF (a line's
// start, and a piece's) whole pieces are 255 bytes each.
std::size_t whole_pieces(const unsigned char* bytes, std::size_t length) {
    const void* last_line_end = memrchr(bytes, '\n', length);
    std::size_t line_start =
        last_line_end == nullptr
            ? 0
            : static_cast<std::size_t>(static_cast<const unsigned char*>(last_line_end) - bytes) + 1;
    return line_start + (length - line_start) / PIECE_MAX * PIECE_MAX;
}

// Whether a walk from the topic at `position` that ran to the file's end
// finds the file cut short since the index was written: an entry after
// the topic lies past that end. A reading that trusts the index takes
// what is there.
bool walked_past_the_end(const kwndx_help& help, const kwndx_text& text, std::int64_t position, const TopicWalk& walk) {
    return !walk.next_line_found && cut_short(help, position) && !trusts_index(text);
}

// How much to read first for the topic at `position`: up to the next
// entry's position, which an index that is up to date puts just past the
// topic's end, and a little more; the walk reads on where it must.
std::size_t first_read(const IndexReading& index, std::int64_t position) {
    std::int64_t next = next_position_after(index, position);
    constexpr auto MOST = static_cast<std::int64_t>(TOPIC_WINDOW_SIZE - 2 * SCAN_MIN_BUFFER);
    if (next < 0 || next - position > MOST) return TOPIC_WINDOW_SIZE;
    return static_cast<std::size_t>(std::max<std::int64_t>(next - position, 0)) + 2 * SCAN_MIN_BUFFER;
}

// The end of the topic at `position` as a walk found it, where the file is
// still as the walk watched it (`reader` watches it now).
bool recall_topic_end(const kwndx_help& help, std::int64_t position, const ByteReader& reader, std::int64_t& end) {
    std::lock_guard<std::mutex> hold(help.found_lock);
    const FoundTopicEnd& found = help.found_end;
    if (found.position != position || found.file_size != reader.watched_size ||
        found.file_seconds != reader.watched_seconds || found.file_nanoseconds != reader.watched_nanoseconds)
        return false;
    end = found.end;
    return true;
}

void remember_topic_end(const kwndx_help& help, std::int64_t position, std::int64_t end, const ByteReader& watched) {
    std::lock_guard<std::mutex> hold(help.found_lock);
    help.found_end =
        FoundTopicEnd{position, end, watched.watched_size, watched.watched_seconds, watched.watched_nanoseconds};
}

// Finds the end of the entry's topic in `window`, keeping what it read,
// the file watched from before the check: a topic longer than its first
// read, read in several, is never read as two versions of the file.
int find_topic_watched(const kwndx_help& help, int entry, kwndx_text& text) {
    std::int64_t position = help.index.entries[entry].position;
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, position, text.window, first_read(help.index, position));
    // Watched from before the check, so that a file changed after it (cut
    // short, say) is not read as the topic that was checked.
    if (!byte_reader_watch(reader)) return code_from_errno();
    if (!trusts_index(text)) {
        TopicTitle title{};
        int code = check_entry(help, entry, title);
        if (code != KWNDX_OK) return code;
    }
    text.fd = help.message_fd;
    text.next = text.topic_start = position;
    text.watch = reader;
    // The same long topic again, the file unchanged: no second walk.
    std::int64_t end = 0;
    if (recall_topic_end(help, position, reader, end)) {
        text.end = text.topic_end = end;
        text.window_start = position;
        text.window_length = 0;
        return KWNDX_OK;
    }
    // Its end found as it is read: the first bytes come before the walk
    // reaches the topic's end.
    if (ends_as_read(text)) {
        text.end = text.topic_end = -1;
        text.scanned = position;
        text.window_start = position;
        text.window_length = 0;
        return KWNDX_OK;
    }
    TopicWalk walk;
    walk_keyword_lines(reader, stop_at_first_line, count_bytes, &walk);
    if (reader.error != 0) {
        errno = reader.error;
        return code_from_errno();
    }
    if (walked_past_the_end(help, text, position, walk)) return KWNDX_ERROR_STALE;
    std::int64_t length = walk.length;
    text.end = text.topic_end = position + length;
    text.window_start = reader.base;
    text.window_length = reader.length;
    remember_topic_end(help, position, text.end, reader);
    return KWNDX_OK;
}

// One read, positioned: the bytes before the topic that tell whether the
// entry is in place into `lead`, and the topic's first into `window`.
// The count read, or -1 with errno set.
ssize_t read_lead_and_window(int fd, std::int64_t from, unsigned char* lead, std::size_t lead_size,
                             unsigned char* window, std::size_t window_size) {
    struct iovec parts[2] = {{lead, lead_size}, {window, window_size}};
    for (;;) {
        ssize_t got = preadv(fd, parts, 2, from);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// What one read of the topic found: its bytes from the topic's start in
// the window (`in_window` of them), and its length, where it ends there.
struct OneRead {
    std::size_t in_window = 0;
    std::int64_t length = 0;
    bool served = false; // false: the topic is longer than the read
};

// The entry's topic from one read into `window` (`first` bytes, as
// first_read() gives them): the check rides in it, and a topic that ends
// within it is served from there with no other system call.
int topic_in_one_read(const kwndx_help& help, int entry, bool trusted, unsigned char* window, std::size_t first,
                      OneRead& found) {
    std::int64_t position = help.index.entries[entry].position;
    std::int64_t from = std::max<std::int64_t>(0, position - TITLE_NEARBY);
    auto before = static_cast<std::size_t>(position - from);
    unsigned char near[TITLE_NEARBY + 1];
    ssize_t got = read_lead_and_window(help.message_fd, from, near, before, window, first);
    if (got < 0) return code_from_errno();
    auto read = static_cast<std::size_t>(got);
    std::size_t in_window = read > before ? read - before : 0;
    if (in_window > 0) near[before] = window[0];
    TopicTitle title{};
    if (!trusted && !title_in_bytes(near, from, std::min(read, before + 1), help.index, entry, title)) {
        int code = check_entry(help, entry, title);
        if (code != KWNDX_OK) return code;
    }
    if (!title.in_place && !trusted) return KWNDX_ERROR_STALE;
    // The walk to the first keyword line, over what was read alone: with
    // no descriptor to read on from, a topic longer than that fails the
    // walk at once.
    ByteReader reader;
    byte_reader_attach_at(reader, -1, position, window, first);
    reader.length = in_window;
    reader.at_end = in_window < first;
    TopicWalk walk;
    walk_keyword_lines(reader, stop_at_first_line, count_bytes, &walk);
    found.in_window = in_window;
    // The walk would read on: the topic is longer than its first read.
    if (reader.base != position || reader.length != in_window || reader.error != 0) return KWNDX_OK;
    if (!walk.next_line_found && cut_short(help, position) && !trusted) return KWNDX_ERROR_STALE;
    found.length = walk.length;
    found.served = true;
    return KWNDX_OK;
}

// Finds the entry's topic from one read where it can, else as
// find_topic_watched() does.
int find_topic(const kwndx_help& help, int entry, kwndx_text& text) {
    std::int64_t position = help.index.entries[entry].position;
    if (ends_before_index(help) && !trusts_index(text)) return KWNDX_ERROR_STALE;
    if (position < 0) return find_topic_watched(help, entry, text);
    OneRead found;
    int code = topic_in_one_read(help, entry, trusts_index(text), text.window, first_read(help.index, position), found);
    if (code != KWNDX_OK) return code;
    if (!found.served) return find_topic_watched(help, entry, text);
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, position, text.window, sizeof text.window);
    reader.length = found.in_window;
    text.fd = help.message_fd;
    text.next = text.topic_start = position;
    text.end = text.topic_end = position + found.length;
    text.window_start = position;
    text.window_length = found.in_window;
    text.watch = reader;
    return KWNDX_OK;
}

} // namespace

std::size_t one_read_size(const kwndx_help& help, int entry) {
    std::int64_t position = help.index.entries[entry].position;
    return position < 0 ? 0 : first_read(help.index, position);
}

int topic_into(const kwndx_help& help, int entry, bool trusted, unsigned char* into, std::size_t room,
               std::int64_t& length, bool& served) {
    served = false;
    std::size_t first = one_read_size(help, entry);
    if (ends_before_index(help) && !trusted) return KWNDX_ERROR_STALE;
    if (first == 0 || room < first) return KWNDX_OK;
    OneRead found;
    int code = topic_in_one_read(help, entry, trusted, into, first, found);
    if (code != KWNDX_OK || !found.served) return code;
    length = found.length;
    served = true;
    return KWNDX_OK;
}

namespace {

// The topic walked on from `scanned`, a window at a time: the walk over
// its whole pieces either meets the next keyword line (the topic's end) or
// passes them all, and `scanned` moves past them; at the end of the file
// the topic ends there. The window then holds the bytes read, for the
// reading to take.
int walk_on(kwndx_text& text) {
    ssize_t got = read_at(text.fd, text.window, sizeof text.window, text.scanned);
    if (got < 0) return KWNDX_ERROR_SYSTEM;
    auto read = static_cast<std::size_t>(got);
    if (!byte_reader_unchanged(text.watch)) {
        errno = text.watch.error;
        return code_from_errno();
    }
    bool file_end = read < sizeof text.window;
    std::size_t whole = file_end ? read : whole_pieces(text.window, read);
    text.window_start = text.scanned;
    text.window_length = read;
    ByteReader reader;
    byte_reader_attach_at(reader, -1, text.scanned, text.window, sizeof text.window);
    reader.length = whole;
    reader.at_end = true;
    TopicWalk walk;
    walk_keyword_lines(reader, stop_at_first_line, count_bytes, &walk);
    if (walk.next_line_found || file_end) {
        const kwndx_help& help = *text.help;
        if (walked_past_the_end(help, text, text.topic_start, walk)) return KWNDX_ERROR_STALE;
        std::int64_t end = text.scanned + walk.length;
        // A keyword line that the index does not list, or a file changed
        // since: the bytes read up to the end the index told are not the
        // topic's.
        if (text.indexed_end >= 0 && end != text.indexed_end && !trusts_index(text)) return KWNDX_ERROR_STALE;
        text.topic_end = end;
        remember_topic_end(help, text.topic_start, text.topic_end, text.watch);
        return KWNDX_OK;
    }
    // The whole pieces are the topic's; a DOS end-of-file byte among them
    // that the walk took for the file's last is the topic's too.
    text.scanned += static_cast<std::int64_t>(whole);
    return KWNDX_OK;
}

// A little of the topic away from the window, as a viewer reads a
// screen's lines one at a time: the block of the topic that holds it is
// read into the window, and the lines near it are taken from there.
int take_block(kwndx_text& text, unsigned char* to, std::size_t left, std::size_t& got) {
    constexpr auto BLOCK = static_cast<std::int64_t>(NEARBY_BLOCK);
    std::int64_t from = text.topic_start + (text.next - text.topic_start) / BLOCK * BLOCK;
    ssize_t got_block = read_at(text.fd, text.window, NEARBY_BLOCK, from);
    if (got_block < 0) return KWNDX_ERROR_SYSTEM;
    auto read = static_cast<std::size_t>(got_block);
    if (!byte_reader_unchanged(text.watch)) {
        errno = text.watch.error;
        return code_from_errno();
    }
    text.window_start = from;
    text.window_length = read;
    auto at = static_cast<std::size_t>(text.next - from);
    // A file cut short since the topic was found.
    if (at >= read) return KWNDX_ERROR_STALE;
    got = std::min(left, read - at);
    std::memcpy(to, text.window + at, got);
    text.next += static_cast<std::int64_t>(got);
    return KWNDX_OK;
}

// Raw bytes of the topic from `text.next`, into `to`: from the window
// where it holds them, else read. 0 with KWNDX_OK at the end.
int take_bytes(kwndx_text& text, unsigned char* to, std::size_t room, std::size_t& got) {
    got = 0;
    while (text.end < 0 && text.topic_end < 0 && text.next >= text.scanned) {
        int code = walk_on(text);
        if (code != KWNDX_OK) return code;
    }
    auto left = static_cast<std::size_t>(
        std::min<std::int64_t>(reading_end(text) - text.next, static_cast<std::int64_t>(room)));
    if (left == 0) return KWNDX_OK;
    std::int64_t in_window = text.next - text.window_start;
    if (in_window >= 0 && in_window < static_cast<std::int64_t>(text.window_length)) {
        got = std::min(left, text.window_length - static_cast<std::size_t>(in_window));
        std::memcpy(to, text.window + in_window, got);
        text.next += static_cast<std::int64_t>(got);
        return KWNDX_OK;
    }
    if (left < NEARBY_BLOCK) return take_block(text, to, left, got);
    for (;;) {
        ssize_t read = pread(text.fd, to, left, text.next);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return KWNDX_ERROR_SYSTEM;
        if (!byte_reader_unchanged(text.watch)) {
            errno = text.watch.error;
            return code_from_errno();
        }
        // A file cut short since the topic was found.
        if (read == 0) return KWNDX_ERROR_STALE;
        got = static_cast<std::size_t>(read);
        text.next += read;
        return KWNDX_OK;
    }
}

int read_converted(kwndx_text& text, unsigned char* into, std::size_t size, std::size_t& got) {
    Conversion& c = *text.conversion;
    while (got < size) {
        if (c.taken < c.out.used) {
            std::size_t part = std::min(size - got, c.out.used - c.taken);
            std::memcpy(into + got, c.out.buffer + c.taken, part);
            c.taken += part;
            got += part;
            continue;
        }
        c.out.used = c.taken = 0;
        if (c.finished) break;
        unsigned char step[CONVERTED_STEP];
        std::size_t raw = 0;
        int code = take_bytes(text, step, sizeof step, raw);
        if (code != KWNDX_OK) return code;
        if (raw == 0) {
            printer_finish(c.printer);
            c.finished = true;
        } else {
            printer_put(c.printer, step, raw);
        }
    }
    return KWNDX_OK;
}

} // namespace

namespace {

int topic_range(kwndx_help* help, int entry, std::int64_t* start, std::int64_t* end) {
    std::unique_ptr<kwndx_text> text(new (std::nothrow) kwndx_text);
    if (text == nullptr) return KWNDX_ERROR_NO_MEMORY;
    int code = find_topic(*help, entry, *text);
    if (code != KWNDX_OK) return code;
    *start = text->next;
    *end = text->end;
    return KWNDX_OK;
}

// The output path of a reading that converts or filters, in its first
// state.
int start_conversion(kwndx_text& reading) {
    if (reading.charset.empty() && (reading.flags & (KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL)) == 0) return KWNDX_OK;
    if (reading.conversion == nullptr) {
        reading.conversion.reset(new (std::nothrow) Conversion);
        if (reading.conversion == nullptr) return KWNDX_ERROR_NO_MEMORY;
    } else {
        printer_close(reading.conversion->printer);
        *reading.conversion = Conversion{};
    }
    Conversion& c = *reading.conversion;
    text_stream_attach_plain(c.out, -1);
    const char* charset = reading.charset.empty() ? nullptr : reading.charset.c_str();
    if (!printer_open(c.printer, c.out, charset, (reading.flags & KWNDX_TEXT_LF) != 0)) {
        reading.conversion.reset();
        return errno == ENOMEM ? KWNDX_ERROR_NO_MEMORY : KWNDX_ERROR_CHARSET;
    }
    if ((reading.flags & KWNDX_TEXT_TERMINAL) != 0) {
        printer_set_terminal(c.printer);
        c.printer.raw_c1_controls = false; // the text is UTF-8, whatever the locale
    }
    return KWNDX_OK;
}

int text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text) {
    std::unique_ptr<kwndx_text> reading(new (std::nothrow) kwndx_text);
    if (reading == nullptr) return KWNDX_ERROR_NO_MEMORY;
    // Without a set of its own, the text is in the handle's.
    if (charset == nullptr && !help->charset.empty()) charset = help->charset.c_str();
    if ((flags & KWNDX_TEXT_UNCONVERTED) != 0) charset = nullptr;
    if (charset != nullptr) reading->charset = charset;
    reading->flags = flags;
    int started = start_conversion(*reading);
    if (started != KWNDX_OK) return started;
    int code = find_topic(*help, entry, *reading);
    if (code != KWNDX_OK) {
        kwndx_text_close(reading.release());
        return code;
    }
    hold_help(*help);
    reading->help = help;
    reading->entry = entry;
    *text = reading.release();
    return KWNDX_OK;
}

int text_seek(kwndx_text& text, std::int64_t from, std::int64_t to) {
    if (from < 0 || to < -1 || (to >= 0 && from > to)) return KWNDX_ERROR_ARGUMENT;
    // An end not found yet: the topic walked on until the range lies in
    // what is walked, or the end is found; a range within the end that the
    // index told is read at once.
    bool told = to >= 0 && text.indexed_end >= 0 && text.topic_start + to <= text.indexed_end;
    while (!told && text.topic_end < 0 && text.scanned - text.topic_start < std::max(from, to)) {
        int code = walk_on(text);
        if (code != KWNDX_OK) return code;
    }
    if (text.topic_end >= 0) {
        std::int64_t length = text.topic_end - text.topic_start;
        if (from > length || to > length) return KWNDX_ERROR_ARGUMENT;
    }
    text.next = text.topic_start + from;
    // -1 alone means "to the end", wherever the walk finds it.
    text.end = to == -1 ? (text.topic_end >= 0 ? text.topic_end : -1) : text.topic_start + to;
    return start_conversion(text);
}

int text_length(const kwndx_text& text, std::int64_t* length) {
    *length = text.topic_end >= 0 ? text.topic_end - text.topic_start : -1;
    return KWNDX_OK;
}

int text_indexed_length(kwndx_text& text, std::int64_t* length) {
    if (text.topic_end >= 0) {
        *length = text.topic_end - text.topic_start;
        return KWNDX_OK;
    }
    if (text.indexed_end == -2) {
        const kwndx_help& help = *text.help;
        std::int64_t end = -1;
        int code = indexed_topic_end(help, text.entry, text.watch.watched_size, end);
        if (code != KWNDX_OK) return code;
        if (!byte_reader_unchanged(text.watch)) {
            errno = text.watch.error;
            return code_from_errno();
        }
        text.indexed_end = end;
    }
    *length = text.indexed_end >= 0 ? text.indexed_end - text.topic_start : -1;
    return KWNDX_OK;
}

int text_read(kwndx_text* text, void* buffer, std::size_t size, std::size_t* got) {
    auto* into = static_cast<unsigned char*>(buffer);
    if (text->conversion != nullptr) return read_converted(*text, into, size, *got);
    while (*got < size) {
        std::size_t part = 0;
        int code = take_bytes(*text, into + *got, size - *got, part);
        if (code != KWNDX_OK) return code;
        if (part == 0) break;
        *got += part;
    }
    return KWNDX_OK;
}

} // namespace

extern "C" {

int kwndx_topic_range(kwndx_help* help, int entry, std::int64_t* start, std::int64_t* end) {
    if (help == nullptr || entry < 0 || entry >= help->index.count || start == nullptr || end == nullptr)
        return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return topic_range(help, entry, start, end); }));
}

int kwndx_text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text) {
    constexpr unsigned KNOWN =
        KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL | KWNDX_TEXT_UNCONVERTED | KWNDX_TEXT_AS_INDEXED | KWNDX_TEXT_OPEN_END;
    if (text == nullptr || (flags & ~KNOWN) != 0) return KWNDX_ERROR_ARGUMENT;
    *text = nullptr;
    if (help == nullptr || entry < 0 || entry >= help->index.count) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return text_open(help, entry, charset, flags, text); }));
}

int kwndx_text_read(kwndx_text* text, void* buffer, std::size_t size, std::size_t* got) {
    if (text == nullptr || got == nullptr || (buffer == nullptr && size > 0)) return KWNDX_ERROR_ARGUMENT;
    *got = 0;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_read(text, buffer, size, got); }));
}

int kwndx_text_seek(kwndx_text* text, std::int64_t from, std::int64_t to) {
    if (text == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_seek(*text, from, to); }));
}

int kwndx_text_length(kwndx_text* text, std::int64_t* length) {
    if (text == nullptr || length == nullptr) return KWNDX_ERROR_ARGUMENT;
    return text_length(*text, length);
}

int kwndx_text_indexed_length(kwndx_text* text, std::int64_t* length) {
    if (text == nullptr || length == nullptr) return KWNDX_ERROR_ARGUMENT;
    *length = -1;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_indexed_length(*text, length); }));
}

void kwndx_text_close(kwndx_text* text) {
    if (text == nullptr) return;
    if (text->conversion != nullptr) printer_close(text->conversion->printer);
    release_help(text->help);
    delete text;
}

} // extern "C"
