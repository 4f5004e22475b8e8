/*
 * Turns byte offsets into lines and columns by reading the file forward with pread, which leaves
 * the descriptor's own position alone. Sorted indexes set the visiting order, so the line count
 * and line start carry over from one offset to the next. The answers land at the caller's own
 * indexes.
 */
#include "readers/file_places.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <unistd.h>
#include <vector>

#include "platform/byte_count.h"

namespace {

constexpr std::size_t CHUNK = std::size_t{256} * 1024;

} // namespace

bool place_offsets(int fd, const std::int64_t* offsets, int count, std::int64_t* lines, std::int64_t* columns) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return offsets[a] < offsets[b]; });
    // The window the file is read in, this call's own.
    std::vector<unsigned char> window(CHUNK);
    unsigned char* chunk = window.data();
    std::int64_t offset = 0;
    std::int64_t line = 1;
    std::int64_t line_start = 0;
    for (int k : order) {
        while (offset < offsets[k]) {
            // Stopping each read at the offset leaves an LF at that very offset uncounted, since
            // it belongs to the line it ends.
            auto want = static_cast<std::size_t>(std::min<std::int64_t>(offsets[k] - offset, CHUNK));
            ssize_t got = pread(fd, chunk, want, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            // An offset past the end (an entry of a stale index) is placed
            // where the file ends.
            if (got == 0) break;
            auto length = static_cast<std::size_t>(got);
            line += count_byte(chunk, length, '\n');
            const void* last = memrchr(chunk, '\n', length);
            if (last != nullptr) line_start = offset + (static_cast<const unsigned char*>(last) - chunk) + 1;
            offset += got;
        }
        lines[k] = line;
        if (columns != nullptr) columns[k] = offsets[k] - line_start + 1;
    }
    return true;
}
