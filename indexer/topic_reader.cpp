#include "topic_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "scanner.h"

namespace {

constexpr std::int64_t PIECE = static_cast<std::int64_t>(PIECE_MAX);
constexpr std::size_t CHUNK = std::size_t{64} * 1024;

unsigned char chunk[CHUNK];

// Reads [offset, offset + length) into `into`; returns the bytes read,
// fewer only at the end of the file, or -1.
std::int64_t read_at(int fd, std::int64_t offset, unsigned char* into, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, into + got, length - got, offset + static_cast<std::int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

// Where the line that holds the byte before `end` begins: after the last
// LF before that byte, which may itself be the line's LF.
bool line_start_before(int fd, std::int64_t end, std::int64_t& start) {
    std::int64_t upto = end - 1;
    while (upto > 0) {
        std::int64_t from = std::max<std::int64_t>(0, upto - static_cast<std::int64_t>(CHUNK));
        std::int64_t got = read_at(fd, from, chunk, static_cast<std::size_t>(upto - from));
        if (got < 0) return false;
        const void* lf = memrchr(chunk, '\n', static_cast<std::size_t>(got));
        if (lf != nullptr) {
            start = from + (static_cast<const unsigned char*>(lf) - chunk) + 1;
            return true;
        }
        upto = from;
    }
    start = 0;
    return true;
}

// The piece that ends at `end`, as a scan from the start of the file
// would have read it; `found` is false when no piece ends there.
bool piece_ending_at(int fd, std::int64_t end, std::int64_t& start, bool& found, unsigned char piece[PIECE_MAX]) {
    found = false;
    if (end <= 0) return true;
    std::int64_t line = 0;
    if (!line_start_before(fd, end, line)) return false;
    start = line + (end - 1 - line) / PIECE * PIECE;
    std::int64_t length = end - start;
    std::int64_t got = read_at(fd, start, piece, static_cast<std::size_t>(length));
    if (got < 0) return false;
    if (got != length) return true; // the file is shorter than the index says
    // The file's last piece may end without either.
    unsigned char next = 0;
    found = piece[length - 1] == '\n' || length == PIECE || read_at(fd, end, &next, 1) == 0;
    return true;
}

} // namespace

int find_entry(const IndexReading& index, const char* keyword) {
    for (int i = 0; i < index.count; ++i)
        if (std::strcmp(index.entries[i].keyword, keyword) == 0) return i;
    return -1;
}

bool keyword_resembles(const char* keyword, const char* wanted) {
    for (; *wanted != '\0'; ++keyword, ++wanted) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (*keyword == '\0' || lower(*keyword) != lower(*wanted)) return false;
    }
    return true;
}

bool read_title(int fd, std::int64_t position, std::string& title) {
    title.clear();
    unsigned char piece[PIECE_MAX];
    std::int64_t title_start = 0;
    bool found = false;
    if (!piece_ending_at(fd, position, title_start, found, piece)) return false;
    if (!found || piece[0] != '\'') return true;
    std::string text(reinterpret_cast<const char*>(piece) + 1, static_cast<std::size_t>(position - title_start - 1));
    // The piece before it must be the keyword line whose position skipped it.
    std::int64_t keyword_start = 0;
    if (!piece_ending_at(fd, title_start, keyword_start, found, piece)) return false;
    char keyword[MAX_KEYWORD_LEN + 1];
    if (!found || !extract_keyword(piece, static_cast<std::size_t>(title_start - keyword_start), keyword)) return true;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    title = text;
    return true;
}

bool read_topic(int fd, std::int64_t position, TopicSink sink, void* context) {
    std::int64_t base = position; // file offset of chunk[0]
    std::size_t length = 0;       // bytes in chunk
    std::size_t at = 0;           // start of the next piece in chunk
    bool at_end = false;
    char keyword[MAX_KEYWORD_LEN + 1];
    for (;;) {
        // A whole piece must be in the chunk, unless the file ends first.
        if (!at_end && length - at < PIECE_MAX) {
            std::memmove(chunk, chunk + at, length - at);
            base += static_cast<std::int64_t>(at);
            length -= at;
            at = 0;
            std::int64_t got = read_at(fd, base + static_cast<std::int64_t>(length), chunk + length, CHUNK - length);
            if (got < 0) return false;
            length += static_cast<std::size_t>(got);
            at_end = length < CHUNK;
        }
        if (at >= length) return true;
        std::size_t limit = std::min(length - at, PIECE_MAX);
        const void* lf = std::memchr(chunk + at, '\n', limit);
        std::size_t piece =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - (chunk + at)) + 1 : limit;
        if (extract_keyword(chunk + at, piece, keyword)) return true;
        sink(chunk + at, piece, context);
        at += piece;
    }
}
