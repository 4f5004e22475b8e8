// Finding a topic's end in the message file: from one read where the
// topic ends within it, else by a walk to the next keyword line, watched
// for a change of the file; and walking on as a text is read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/uio.h>
#include <unistd.h>

#include "libkwndx/indexed_end.h"
#include "libkwndx/text_reading.h"
#include "platform/read_at.h"

namespace {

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

// A reading that finds the topic's end as it reads (KWNDX_TEXT_OPEN_END).
bool ends_as_read(const kwndx_text& text) { return (text.flags & KWNDX_TEXT_OPEN_END) != 0; }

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

} // namespace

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

std::size_t one_read_size(const kwndx_help& help, int entry) {
    std::int64_t position = help.index.entries[entry].position;
    return position < 0 ? 0 : first_read(help.index, position);
}

int topic_into(const kwndx_help& help, int entry, bool trusted, std::size_t first, unsigned char* into,
               std::size_t room, std::int64_t& length, bool& served) {
    served = false;
    if (ends_before_index(help) && !trusted) return KWNDX_ERROR_STALE;
    if (first == 0 || room < first) return KWNDX_OK;
    OneRead found;
    int code = topic_in_one_read(help, entry, trusted, into, first, found);
    if (code != KWNDX_OK || !found.served) return code;
    length = found.length;
    served = true;
    return KWNDX_OK;
}

bool trusts_index(const kwndx_text& text) { return (text.flags & KWNDX_TEXT_AS_INDEXED) != 0; }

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
