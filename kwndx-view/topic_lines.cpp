#include "kwndx-view/topic_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"

namespace {

// The text read at a time while lines are found.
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
// its end; how many, or -1. The topic's length is known once a read has
// met its end.
std::int64_t read_raw(TopicLines& lines, std::int64_t from, unsigned char* into, std::int64_t size) {
    std::int64_t to = lines.length >= 0 ? std::min(from + size, lines.length) : -1;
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
    return static_cast<std::int64_t>(all);
}

// Room for a chunk, or for a block's longest lines and the byte after the
// last, made once for the topic's lines.
unsigned char* read_room(TopicLines& lines) {
    constexpr auto ROOM = static_cast<std::size_t>(std::max(CHUNK, (LINES_PER_MARK + 1) * LONGEST_LINE));
    if (lines.chunk.size() < ROOM) lines.chunk.resize(ROOM);
    return lines.chunk.data();
}

// Finds the lines of the next chunk: false at the end, or on a failure.
bool scan_chunk(TopicLines& lines) {
    if (lines.complete || lines.error != KWNDX_OK) return false;
    unsigned char* chunk = read_room(lines);
    std::int64_t got = read_raw(lines, lines.scanned, chunk, CHUNK);
    if (got < 0) return false;
    bool at_end = lines.length >= 0 && lines.scanned + got >= lines.length;
    std::size_t at = 0;
    while (at < static_cast<std::size_t>(got)) {
        std::size_t length = line_length(chunk + at, static_cast<std::size_t>(got) - at, at_end);
        if (length == 0) break;
        if (lines.found % LINES_PER_MARK == 0) lines.marks.push_back(lines.scanned + static_cast<std::int64_t>(at));
        ++lines.found;
        at += length;
    }
    // The lines found, whole, at once: a line cut at LONGEST_LINE is cut
    // where a character begins, so the pieces are valid as the line is.
    if (lines.check_utf8 && !lines.not_utf8) lines.not_utf8 = !utf8_valid(chunk, at);
    lines.scanned += static_cast<std::int64_t>(at);
    if (at_end && lines.scanned >= lines.length) lines.complete = true;
    return true;
}

// Where the lines of block `block` begin, from `size` bytes read at its
// mark: false where they hold fewer lines than the block has.
bool split_block(TopicLines& lines, std::int64_t block, std::int64_t size, std::vector<std::int64_t>& starts) {
    unsigned char* bytes = read_room(lines);
    std::int64_t from = lines.marks[static_cast<std::size_t>(block)];
    std::int64_t got = read_raw(lines, from, bytes, size);
    if (got < 0) return true;
    bool at_end = lines.length >= 0 && from + got >= lines.length;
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

bool topic_has_line(TopicLines& lines, std::int64_t line) {
    if (line < 0) return false;
    while (lines.found <= line)
        if (!scan_chunk(lines)) break;
    return line < lines.found;
}

std::int64_t count_all_lines(TopicLines& lines) {
    while (scan_chunk(lines)) {
    }
    return lines.found;
}

bool line_range(TopicLines& lines, std::int64_t line, std::int64_t& start, std::int64_t& end) {
    if (!topic_has_line(lines, line)) return false;
    const std::vector<std::int64_t>* starts = read_block(lines, line / LINES_PER_MARK);
    if (starts == nullptr) return false;
    auto k = static_cast<std::size_t>(line % LINES_PER_MARK);
    if (k + 1 >= starts->size()) return false;
    start = (*starts)[k];
    end = (*starts)[k + 1];
    return true;
}

bool line_text(TopicLines& lines, std::int64_t line, std::string& text) {
    text.clear();
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (!line_range(lines, line, start, end)) return false;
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

std::int64_t line_at(TopicLines& lines, std::int64_t offset) {
    while (lines.scanned <= offset && scan_chunk(lines)) {
    }
    if (lines.found == 0) return 0;
    // The last mark at or before the offset, then the block's lines.
    auto mark = std::upper_bound(lines.marks.begin(), lines.marks.end(), offset);
    std::int64_t block = std::max<std::int64_t>(0, (mark - lines.marks.begin()) - 1);
    const std::vector<std::int64_t>* starts = read_block(lines, block);
    if (starts == nullptr) return 0;
    auto in_block = std::upper_bound(starts->begin(), starts->end() - 1, offset);
    std::int64_t line = block * LINES_PER_MARK + std::max<std::int64_t>(0, (in_block - starts->begin()) - 1);
    return std::min(line, lines.found - 1);
}
