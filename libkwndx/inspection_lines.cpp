// The line numbers of the inspection's warnings, counted only as far as a
// warning or a caller needs them: a help with no warning is never counted.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "libkwndx/inspection.h"
#include "platform/byte_count.h"

namespace {

// What is read at a time of the bytes that the window has dropped.
constexpr std::size_t READ_AGAIN_BLOCK = std::size_t{16} * 1024;

// The LF bytes in [from, to) of the file: in memory, in the window, or
// read again from the file where the window has dropped them.
std::int64_t lfs_between(const ByteReader& in, std::int64_t from, std::int64_t to) {
    if (from >= to) return 0;
    // In memory, the window moves along the bytes; all of them stay.
    if (in.in_memory) return count_byte(in.data - in.base + from, static_cast<std::size_t>(to - from), '\n');
    std::int64_t count = 0;
    std::int64_t in_window = std::max(from, in.base);
    if (in_window < to)
        count += count_byte(in.data + (in_window - in.base), static_cast<std::size_t>(to - in_window), '\n');
    unsigned char block[READ_AGAIN_BLOCK];
    for (std::int64_t at = from; at < std::min(to, in.base);) {
        auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(std::min(to, in.base) - at, sizeof block));
        ssize_t got = pread(in.fd, block, wanted, at);
        if (got < 0 && errno == EINTR) continue;
        // The file read once cannot be read again: it is counted as far
        // as it can be.
        if (got <= 0) break;
        count += count_byte(block, static_cast<std::size_t>(got), '\n');
        at += got;
    }
    return count;
}

} // namespace

bool lines_can_be_read_again(const ByteReader& in) {
    struct stat identity {};
    return in.in_memory || (in.fd >= 0 && fstat(in.fd, &identity) == 0 && S_ISREG(identity.st_mode));
}

std::int64_t line_at(Inspection& ins, std::int64_t offset) {
    const ByteReader& in = *ins.reader;
    if (offset >= ins.lines_counted_to) {
        ins.line_number += lfs_between(in, ins.lines_counted_to, offset);
        ins.lines_counted_to = offset;
        return ins.line_number;
    }
    // Behind the furthest count (a duplicate's first, a place kept for
    // later): from the nearest place whose line is known.
    std::int64_t anchor = ins.lines_counted_to;
    std::int64_t line = ins.line_number;
    auto consider = [&](std::int64_t known_offset, std::int64_t known_line) {
        if (std::llabs(known_offset - offset) < std::llabs(anchor - offset)) {
            anchor = known_offset;
            line = known_line;
        }
    };
    consider(ins.lines_start, 1);
    for (int i = 0; i < MAX_KEYWORDS; ++i)
        if (ins.keyword_line[i] != 0) consider(ins.keyword_offset[i], ins.keyword_line[i]);
    return anchor <= offset ? line + lfs_between(in, anchor, offset) : line - lfs_between(in, offset, anchor);
}

std::int64_t keyword_line_of(Inspection& ins, int entry) {
    if (ins.keyword_line[entry] == 0) ins.keyword_line[entry] = line_at(ins, ins.keyword_offset[entry]);
    return ins.keyword_line[entry];
}
