#include "libkwndx/indexed_end.h"

#include <algorithm>

#include "libkwndx/keyword_table.h"
#include "platform/read_at.h"

namespace {

constexpr unsigned char DOS_END_OF_FILE = 0x1A;

// The file's end for its last topic: less a DOS end-of-file byte that is
// its last, as a walk reads it.
int end_of_file(const kwndx_help& help, std::int64_t file_size, std::int64_t& end) {
    end = file_size;
    if (file_size == 0) return KWNDX_OK;
    unsigned char last = 0;
    ssize_t got = read_at(help.message_fd, &last, 1, file_size - 1);
    if (got < 0) return code_from_errno();
    // Shorter than it was watched: the reading that follows tells it.
    if (got == 1 && last == DOS_END_OF_FILE) --end;
    return KWNDX_OK;
}

} // namespace

std::int64_t next_position_after(const IndexReading& index, std::int64_t position) {
    std::int64_t next = -1;
    for (int i = 0; i < index.count; ++i) {
        std::int64_t other = index.entries[i].position;
        if (other > position && (next < 0 || other < next)) next = other;
    }
    return next;
}

int indexed_topic_end(const kwndx_help& help, int entry, std::int64_t file_size, std::int64_t& end) {
    end = -1;
    const IndexReading& index = help.index;
    std::int64_t position = index.entries[entry].position;
    if (position > file_size) return KWNDX_ERROR_STALE;
    std::int64_t next = next_position_after(index, position);
    if (next < 0) {
        // A full index may have left keyword lines out after its last.
        if (index.count >= MAX_KEYWORDS) return KWNDX_OK;
        return end_of_file(help, file_size, end);
    }
    // The entries at that position (a title line that holds a marker gives
    // a second): the first of their keyword lines ends the topic.
    std::int64_t first = -1;
    for (int i = 0; i < index.count; ++i) {
        if (index.entries[i].position != next) continue;
        TopicTitle title{};
        if (!find_title_nearby(help.message_fd, index, i, title) || !title.in_place || title.keyword_start < position)
            return KWNDX_OK;
        first = first < 0 ? title.keyword_start : std::min(first, title.keyword_start);
    }
    end = first;
    return KWNDX_OK;
}
