#include "topic_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "scanner.h"

namespace {

constexpr std::int64_t PIECE = static_cast<std::int64_t>(PIECE_MAX);
constexpr std::size_t CHUNK = std::size_t{64} * 1024;
constexpr unsigned char DOS_END_OF_FILE = 0x1A;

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

} // namespace

bool keyword_resembles(const char* keyword, const char* wanted) {
    for (; *wanted != '\0'; ++keyword, ++wanted) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (*keyword == '\0' || lower(*keyword) != lower(*wanted)) return false;
    }
    return true;
}

bool read_topic(int fd, std::int64_t position, std::int64_t size, TopicSink sink, void* context) {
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
        std::int64_t piece_end = base + static_cast<std::int64_t>(at + piece);
        std::size_t shown = piece_end == size && chunk[at + piece - 1] == DOS_END_OF_FILE ? piece - 1 : piece;
        sink(chunk + at, shown, context);
        at += piece;
    }
}
