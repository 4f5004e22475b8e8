/*
 * Gets topic texts and titles out of a message file by walking its keyword lines from a given
 * offset, with a callback that decides when to stop. read_topic starts at one entry's position,
 * while find_titles goes through the file once from its start and pairs keyword lines with
 * entries. Both move the descriptor's offset and use static storage, so calls must not overlap.
 */
#include "topic_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/byte_reader.h"

namespace {

// Enough that a topic is read in few calls, small enough that reading
// ahead past a short topic costs little.
constexpr std::size_t TOPIC_BUFFER_SIZE = std::size_t{64} * 1024;
constexpr std::size_t TITLES_BUFFER_SIZE = std::size_t{256} * 1024;

unsigned char topic_buffer[TOPIC_BUFFER_SIZE];
unsigned char titles_buffer[TITLES_BUFFER_SIZE];

// A reader over `fd` from `offset` on.
bool attach_at(ByteReader& reader, int fd, std::int64_t offset, unsigned char* storage, std::size_t capacity) {
    // Fails on a pipe, which cannot seek, and on a negative offset.
    if (lseek(fd, offset, SEEK_SET) < 0) return false;
    byte_reader_attach(reader, fd, storage, capacity);
    reader.base = offset;
    return true;
}

bool stop_at_first_line(const KeywordLine&, void*) { return false; }

struct TitleSearch {
    const IndexReading* index;
    TopicTitle* titles;
    int by_position[MAX_KEYWORDS]; // entry numbers, by position, then index order
    bool found[MAX_KEYWORDS];
    std::int64_t last_position;
};

bool take_title(const KeywordLine& line, void* context) {
    auto& search = *static_cast<TitleSearch*>(context);
    const IndexReading& index = *search.index;
    // With an empty index last_position is -1, so the first keyword line ends the walk.
    if (line.start > search.last_position) return false; // no later line gives an entry
    const int* first = std::lower_bound(search.by_position, search.by_position + index.count, line.position,
                                        [&](int entry, std::int64_t p) { return index.entries[entry].position < p; });
    for (const int* e = first; e != search.by_position + index.count && index.entries[*e].position == line.position;
         ++e) {
        // A line fills one entry at most, and a filled one is passed over: if entries 0 and 2 are
        // both COPY at 500, the first such line fills 0 and the second fills 2.
        if (search.found[*e] || std::strcmp(index.entries[*e].keyword, line.keyword) != 0) continue;
        search.found[*e] = true;
        if (line.title_length > 0) std::memcpy(search.titles[*e].text, line.title, line.title_length);
        search.titles[*e].text[line.title_length] = '\0';
        search.titles[*e].start = line.title_start;
        break;
    }
    return true;
}

} // namespace

// The loop ends with `wanted`, so "co" resembles "COPY", "copying" does not, and an empty `wanted`
// resembles every keyword.
bool keyword_resembles(const char* keyword, const char* wanted) {
    for (; *wanted != '\0'; ++keyword, ++wanted) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (*keyword == '\0' || lower(*keyword) != lower(*wanted)) return false;
    }
    return true;
}

bool read_topic(int fd, std::int64_t position, TextSink sink, void* context) {
    ByteReader reader;
    if (!attach_at(reader, fd, position, topic_buffer, TOPIC_BUFFER_SIZE)) return false;
    walk_keyword_lines(reader, stop_at_first_line, sink, context);
    // Success leaves errno at 0, not at its earlier value.
    errno = reader.error;
    return reader.error == 0;
}

bool find_titles(int fd, const IndexReading& index, TopicTitle titles[MAX_KEYWORDS]) {
    // Static, so it still holds the last call's values: whatever take_title reads is set again
    // below.
    static TitleSearch search;
    search.index = &index;
    search.titles = titles;
    search.last_position = -1;
    for (int i = 0; i < index.count; ++i) {
        search.by_position[i] = i;
        search.found[i] = false;
        titles[i].text[0] = '\0';
        // An entry that no keyword line matches keeps this -1 and the empty text.
        titles[i].start = -1;
        search.last_position = std::max(search.last_position, index.entries[i].position);
    }
    // take_title's binary search needs this order; stability keeps entries that share a position
    // in index order.
    std::stable_sort(search.by_position, search.by_position + index.count,
                     [&](int a, int b) { return index.entries[a].position < index.entries[b].position; });
    ByteReader reader;
    if (!attach_at(reader, fd, 0, titles_buffer, TITLES_BUFFER_SIZE)) return false;
    walk_keyword_lines(reader, take_title, nullptr, &search);
    errno = reader.error;
    return reader.error == 0;
}
