/*
 * Writes the entries of an index as a tags file, one line each of keyword, message file name and
 * line number. write_tags has find_lines turn byte positions into line numbers first, so a failed
 * read returns false before anything is put to `out`. It then sorts the entries by keyword and
 * prints them. Reads go through one static buffer, so calls must not overlap.
 */
#include "tags_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/byte_count.h"

namespace {

constexpr std::size_t CHUNK = std::size_t{256} * 1024;
unsigned char chunk[CHUNK];

// A tab would end the name field early, and a name such as "!_X" would read as a header line.
bool tags_can_hold(const char* keyword) {
    return keyword[0] != '\0' && std::strchr(keyword, '\t') == nullptr && std::strncmp(keyword, "!_", 2) != 0;
}

// The line of each entry's position, in one pass over the file up to the
// last of them.
bool find_lines(int fd, const IndexReading& index, std::int64_t lines[MAX_KEYWORDS]) {
    int by_position[MAX_KEYWORDS];
    for (int i = 0; i < index.count; ++i) by_position[i] = i;
    std::sort(by_position, by_position + index.count,
              [&](int a, int b) { return index.entries[a].position < index.entries[b].position; });
    std::int64_t offset = 0;
    std::int64_t line = 1;
    for (int k = 0; k < index.count; ++k) {
        std::int64_t position = index.entries[by_position[k]].position;
        while (offset < position) {
            auto want = static_cast<std::size_t>(std::min<std::int64_t>(position - offset, CHUNK));
            ssize_t got = pread(fd, chunk, want, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // At the end of the file pread leaves errno alone, so a position past it needs a
                // reason set here.
                if (got == 0) errno = EIO;
                return false;
            }
            line += count_byte(chunk, static_cast<std::size_t>(got), '\n');
            offset += got;
        }
        lines[by_position[k]] = line;
    }
    return true;
}

} // namespace

bool write_tags(TextStream& out, int message_fd, const std::string& message_name, const IndexReading& index,
                LeftOutSink left_out, void* context) {
    std::int64_t lines[MAX_KEYWORDS];
    if (!find_lines(message_fd, index, lines)) return false;
    int by_keyword[MAX_KEYWORDS];
    for (int i = 0; i < index.count; ++i) by_keyword[i] = i;
    // Byte order, as the sorted header below promises; entries with equal keywords stay in index
    // order.
    std::stable_sort(by_keyword, by_keyword + index.count,
                     [&](int a, int b) { return std::strcmp(index.entries[a].keyword, index.entries[b].keyword) < 0; });
    text_put_string(out, "!_TAG_FILE_FORMAT\t1\t/original ctags format/\n");
    text_put_string(out, "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n");
    for (int k = 0; k < index.count; ++k) {
        const KeywordEntry& entry = index.entries[by_keyword[k]];
        if (!tags_can_hold(entry.keyword)) {
            left_out(entry, context);
            continue;
        }
        text_put_string(out, entry.keyword);
        text_put_byte(out, '\t');
        text_put_bytes(out, message_name.data(), message_name.size());
        text_put_byte(out, '\t');
        text_put_decimal(out, lines[by_keyword[k]]);
        text_put_byte(out, '\n');
    }
    return true;
}
