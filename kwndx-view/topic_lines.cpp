#include "kwndx-view/topic_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"

namespace {

// The text read at a time while lines are found or counted.
constexpr std::int64_t CHUNK = std::int64_t{64} * 1024;

// The length of the line that begins at `bytes`, of which `available`
// are at hand; 0 where more are needed to tell. `at_end`: the topic ends
// with them.
std::size_t line_length(const unsigned char* bytes, std::size_t available, bool at_end) {
    std::size_t look = std::min<std::size_t>(available, LONGEST_LINE);
    const void* newline = std::memchr(bytes, '\n', look);
    if (newline != nullptr) return static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - bytes) + 1;
    if (available <= static_cast<std::size_t>(LONGEST_LINE)) return at_end ? available : 0;
    // Cut where a character begins, so that each piece reads whole: the
    // byte after the piece is at hand.
    std::size_t cut = look;
    while (cut > look - 3 && utf8_continues(bytes[cut])) --cut;
    return cut;
}

// Reads the topic's bytes [from, from + size) into `into`, no further than
// its end: how many, or -1; `at_end` whether they reach it. The length is
// known once a read has met the end. Before that, the reading stops at
// the end the index tells, where it tells one: a range beyond what the
// library has walked is read at once.
std::int64_t read_raw(TopicLines& lines, std::int64_t from, unsigned char* into, std::int64_t size, bool& at_end) {
    std::int64_t limit = -1;
    if (lines.length >= 0) {
        limit = lines.length;
    } else if (lines.told >= 0 && from < lines.told) {
        limit = lines.told;
    }
    at_end = limit >= 0 && from >= limit;
    if (at_end) return 0;
    std::int64_t to = limit >= 0 ? std::min(from + size, limit) : -1;
    int code = kwndx_text_seek(lines.raw, from, to);
    std::int64_t want = to >= 0 ? to - from : size;
    std::size_t all = 0;
    while (code == KWNDX_OK && static_cast<std::int64_t>(all) < want) {
        std::size_t got = 0;
        code = kwndx_text_read(lines.raw, into + all, static_cast<std::size_t>(want) - all, &got);
        if (got == 0) break;
        all += got;
    }
    if (code == KWNDX_OK && lines.length < 0) code = kwndx_text_length(lines.raw, &lines.length);
    if (code != KWNDX_OK) {
        lines.error = code;
        return -1;
    }
    auto read = static_cast<std::int64_t>(all);
    at_end = to >= 0 ? from + read >= limit : read < size;
    return read;
}

// The window's bytes from `from`, at least `want` of them where the topic
// has them: null where they cannot be read. `available` says how many.
const unsigned char* raw_after(TopicLines& lines, std::int64_t from, std::int64_t want, std::size_t& available,
                               bool& at_end) {
    RawWindow& w = lines.window;
    if (from < w.from || from > w.from + w.got || (w.from + w.got - from < want && !w.at_end)) {
        w.bytes.resize(static_cast<std::size_t>(CHUNK));
        w.got = 0;
        w.from = from;
        w.got = read_raw(lines, from, w.bytes.data(), CHUNK, w.at_end);
        if (w.got < 0) {
            w.got = 0;
            return nullptr;
        }
    }
    available = static_cast<std::size_t>(w.from + w.got - from);
    at_end = w.at_end;
    return w.bytes.data() + (from - w.from);
}

// The window's bytes before `to`, from the furthest back it holds: null
// where they cannot be read; `from` says where they begin.
const unsigned char* raw_before(TopicLines& lines, std::int64_t to, std::int64_t& from) {
    RawWindow& w = lines.window;
    if (to <= w.from || to > w.from + w.got) {
        // Reaching a line past `to`: the lines before it are then found in
        // the same window, as the view moves back a row at a time.
        std::int64_t past = LONGEST_LINE + 4;
        std::size_t available = 0;
        bool at_end = false;
        if (raw_after(lines, std::max<std::int64_t>(0, to + past - CHUNK), CHUNK, available, at_end) == nullptr)
            return nullptr;
    }
    from = w.from;
    return w.bytes.data();
}

// Where the line of `offset` begins as LF bytes end lines, before any cut:
// after the last LF before it; -1 where the bytes cannot be read.
std::int64_t line_start_before(TopicLines& lines, std::int64_t offset) {
    std::int64_t to = offset;
    while (to > 0) {
        std::int64_t from = 0;
        const unsigned char* bytes = raw_before(lines, to, from);
        if (bytes == nullptr) return -1;
        std::int64_t held = std::min(to, lines.window.from + lines.window.got) - from;
        const void* lf = held > 0 ? memrchr(bytes, '\n', static_cast<std::size_t>(held)) : nullptr;
        if (lf != nullptr) return from + (static_cast<const unsigned char*>(lf) - bytes) + 1;
        if (from == to) return -1; // nothing read: the topic ends before
        to = from;
    }
    return 0;
}

// Where the line that begins at `start` ends (after its LF, or where a
// long one is cut), -1 at the topic's end or where it cannot be read.
std::int64_t line_end(TopicLines& lines, std::int64_t start) {
    if (start < 0) return -1;
    std::size_t available = 0;
    bool at_end = false;
    const unsigned char* bytes = raw_after(lines, start, LONGEST_LINE + 4, available, at_end);
    if (bytes == nullptr || available == 0) return -1;
    std::size_t length = line_length(bytes, available, at_end);
    if (length == 0) return -1;
    if (lines.check_utf8 && !lines.not_utf8) lines.not_utf8 = !utf8_valid(bytes, length);
    return start + static_cast<std::int64_t>(length);
}

// The piece of the line beginning at `line` (as LF bytes end lines) that
// holds `offset`: the pieces a long line is cut into are found from its
// start, and the last long line's are kept, as the view moves back
// through it a row at a time.
std::int64_t piece_holding(TopicLines& lines, std::int64_t line, std::int64_t offset) {
    if (lines.long_line != line) {
        lines.long_line = line;
        lines.pieces.assign(1, line);
    }
    std::vector<std::int64_t>& pieces = lines.pieces;
    for (;;) {
        std::int64_t end = line_end(lines, pieces.back());
        if (end < 0 || end > offset) break;
        pieces.push_back(end);
    }
    auto after = std::upper_bound(pieces.begin(), pieces.end(), offset);
    return after == pieces.begin() ? line : *(after - 1);
}

// Room for a chunk, or for a block's longest lines and the byte after the
// last, made once for the topic's lines.
unsigned char* read_room(TopicLines& lines) {
    constexpr auto ROOM = static_cast<std::size_t>(std::max(CHUNK, (LINES_PER_MARK + 1) * LONGEST_LINE));
    if (lines.chunk.size() < ROOM) lines.chunk.resize(ROOM);
    return lines.chunk.data();
}

// Counts the lines of the next chunk: false at the end, or on a failure.
bool scan_chunk(TopicLines& lines) {
    if (lines.complete || lines.error != KWNDX_OK) return false;
    unsigned char* chunk = read_room(lines);
    bool at_end = false;
    std::int64_t got = read_raw(lines, lines.scanned, chunk, CHUNK, at_end);
    if (got < 0) return false;
    std::size_t at = 0;
    while (at < static_cast<std::size_t>(got)) {
        std::size_t length = line_length(chunk + at, static_cast<std::size_t>(got) - at, at_end);
        if (length == 0) break;
        if (lines.found % LINES_PER_MARK == 0) lines.marks.push_back(lines.scanned + static_cast<std::int64_t>(at));
        ++lines.found;
        at += length;
    }
    lines.scanned += static_cast<std::int64_t>(at);
    if (at_end || got == 0) lines.complete = true;
    return true;
}

// Where the lines of block `block` begin, from `size` bytes read at its
// mark: false where they hold fewer lines than the block has.
bool split_block(TopicLines& lines, std::int64_t block, std::int64_t size, std::vector<std::int64_t>& starts) {
    unsigned char* bytes = read_room(lines);
    std::int64_t from = lines.marks[static_cast<std::size_t>(block)];
    bool at_end = false;
    std::int64_t got = read_raw(lines, from, bytes, size, at_end);
    if (got < 0) return true;
    starts.clear();
    std::size_t at = 0;
    for (std::int64_t k = 0; k < LINES_PER_MARK && at < static_cast<std::size_t>(got); ++k) {
        std::size_t length = line_length(bytes + at, static_cast<std::size_t>(got) - at, at_end);
        if (length == 0) return false;
        starts.push_back(from + static_cast<std::int64_t>(at));
        at += length;
    }
    starts.push_back(from + static_cast<std::int64_t>(at));
    return at_end || static_cast<std::int64_t>(starts.size()) == LINES_PER_MARK + 1;
}

// Reads block `block` of lines again, from its mark: a little first, as
// lines are mostly short, and all the block can hold where that is not
// enough. The last few blocks read are kept.
const std::vector<std::int64_t>* read_block(TopicLines& lines, std::int64_t block) {
    for (std::size_t k = 0; k < BLOCKS_KEPT; ++k)
        if (lines.blocks[k] == block) return &lines.block_starts[k];
    std::size_t slot = lines.next_slot++ % BLOCKS_KEPT;
    std::vector<std::int64_t>& starts = lines.block_starts[slot];
    lines.blocks[slot] = -1;
    if (!split_block(lines, block, std::int64_t{16} * 1024, starts) &&
        !split_block(lines, block, (LINES_PER_MARK + 1) * LONGEST_LINE, starts))
        return nullptr;
    if (lines.error != KWNDX_OK) return nullptr;
    lines.blocks[slot] = block;
    return &starts;
}

} // namespace

int topic_lines_open(TopicLines& lines, kwndx_help* help, int entry, bool check_utf8) {
    lines = TopicLines{};
    // The topic's end is found as its lines are: the first screen needs
    // only its first bytes, however long the topic.
    constexpr unsigned SHOWN = KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL | KWNDX_TEXT_OPEN_END;
    int code = kwndx_text_open(help, entry, nullptr, KWNDX_TEXT_UNCONVERTED | KWNDX_TEXT_OPEN_END, &lines.raw);
    if (code == KWNDX_OK) code = kwndx_text_open(help, entry, nullptr, SHOWN, &lines.shown);
    if (code == KWNDX_OK) code = kwndx_text_length(lines.raw, &lines.length);
    if (code != KWNDX_OK) {
        topic_lines_close(lines);
        return code;
    }
    lines.check_utf8 = check_utf8;
    lines.complete = lines.length == 0;
    return KWNDX_OK;
}

void topic_lines_close(TopicLines& lines) {
    kwndx_text_close(lines.raw);
    kwndx_text_close(lines.shown);
    lines.raw = lines.shown = nullptr;
}

bool line_text(TopicLines& lines, std::int64_t start, std::string& text, std::int64_t& end) {
    text.clear();
    end = line_end(lines, start);
    if (end < 0) return false;
    int code = kwndx_text_seek(lines.shown, start, end);
    char piece[4096];
    for (std::size_t got = 1; code == KWNDX_OK && got > 0;) {
        code = kwndx_text_read(lines.shown, piece, sizeof piece, &got);
        text.append(piece, got);
    }
    if (code != KWNDX_OK) {
        lines.error = code;
        return false;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return true;
}

std::int64_t line_holding(TopicLines& lines, std::int64_t offset) {
    std::int64_t length = topic_length(lines, false);
    if (length >= 0) offset = std::min(offset, length - 1);
    if (offset < 0) return -1;
    // Within the long line last cut into pieces, before its last piece
    // found: no LF there, so the search back is done.
    if (lines.long_line >= 0 && offset >= lines.long_line && offset < lines.pieces.back())
        return piece_holding(lines, lines.long_line, offset);
    std::int64_t line = line_start_before(lines, offset);
    if (line < 0) return -1;
    // An offset past an end not known yet: the last line before it.
    if (line_end(lines, line) < 0) return line > 0 ? line_holding(lines, line - 1) : -1;
    return piece_holding(lines, line, offset);
}

std::int64_t numbered_line(TopicLines& lines, std::int64_t number) {
    if (number < 0) return -1;
    while (lines.found <= number)
        if (!scan_chunk(lines)) break;
    if (number >= lines.found) return -1;
    const std::vector<std::int64_t>* starts = read_block(lines, number / LINES_PER_MARK);
    auto k = static_cast<std::size_t>(number % LINES_PER_MARK);
    if (starts == nullptr || k + 1 >= starts->size()) return -1;
    return (*starts)[k];
}

std::int64_t count_all_lines(TopicLines& lines) {
    while (scan_chunk(lines)) {
    }
    return lines.found;
}

std::int64_t topic_length(TopicLines& lines, bool walk) {
    if (lines.length >= 0) return lines.length;
    if (!lines.told_asked && lines.error == KWNDX_OK) {
        lines.told_asked = true;
        std::int64_t shown = -1;
        int code = kwndx_text_indexed_length(lines.raw, &lines.told);
        // The shown text reads within it at once too.
        if (code == KWNDX_OK) code = kwndx_text_indexed_length(lines.shown, &shown);
        if (code != KWNDX_OK) {
            lines.error = code;
            lines.told = -1;
        }
    }
    if (lines.told >= 0 || !walk) return lines.told;
    count_all_lines(lines);
    return lines.length;
}
