#include "libkwndx/topic_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_reader.h"

namespace {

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
    if (line.start > search.last_position) return false; // no later line gives an entry
    const int* first = std::lower_bound(search.by_position, search.by_position + index.count, line.position,
                                        [&](int entry, std::int64_t p) { return index.entries[entry].position < p; });
    for (const int* e = first; e != search.by_position + index.count && index.entries[*e].position == line.position;
         ++e) {
        if (search.found[*e] || std::strcmp(index.entries[*e].keyword, line.keyword) != 0) continue;
        search.found[*e] = true;
        search.titles[*e].in_place = true;
        if (line.title_length > 0) std::memcpy(search.titles[*e].text, line.title, line.title_length);
        search.titles[*e].text[line.title_length] = '\0';
        search.titles[*e].start = line.title_start;
        search.titles[*e].keyword_start = line.start;
        break;
    }
    return true;
}

// What decides a title lies in the two pieces before its position.
constexpr std::int64_t PIECE = static_cast<std::int64_t>(PIECE_MAX);
constexpr std::int64_t NEARBY = 2 * PIECE + 2;

// The start of the piece that ends at `end`, from the bytes at and after
// `from` that `near` holds: after the last LF before the piece's last byte,
// and every 255 bytes on. -1 when no LF is there and `from` is not the
// file's start, so that the line may begin further back.
std::int64_t piece_start_before(const unsigned char* near, std::int64_t from, std::int64_t end) {
    std::int64_t line = from;
    const void* lf = memrchr(near, '\n', static_cast<std::size_t>(end - 1 - from));
    if (lf != nullptr) {
        line = from + (static_cast<const unsigned char*>(lf) - near) + 1;
    } else if (from != 0) {
        return -1;
    }
    return line + (end - 1 - line) / PIECE * PIECE;
}

// Whether the piece [start, end) of the bytes `near` holds from `from` is
// a keyword line of `keyword`.
bool keyword_line_of(const unsigned char* near, std::int64_t from, std::int64_t start, std::int64_t end,
                     const char* keyword) {
    char found[MAX_KEYWORD_LEN + 1];
    return extract_keyword(near + (start - from), static_cast<std::size_t>(end - start), found) &&
           std::strcmp(found, keyword) == 0;
}

// The title of `entry` from the bytes just before its position, as the
// scan from the start of the file would find it: the piece ending there
// begins with an apostrophe, and the piece before it is a keyword line of
// the same keyword. The entry is in place there, or where the piece that
// ends at its position is its keyword line and no title line follows it.
// `near` holds the file's bytes from `from`: `got` of them, where the
// caller asked for those up to the position and the one at it, which
// also tells where the file ends. False when they cannot tell (a line
// longer than a piece begins further back).
bool title_from_bytes(const unsigned char* near, std::int64_t from, std::size_t got, const KeywordEntry& entry,
                      TopicTitle& title) {
    title.text[0] = '\0';
    title.start = -1;
    title.keyword_start = -1;
    title.in_place = false;
    std::int64_t end = entry.position;
    if (end <= 0) return true;
    auto wanted = static_cast<std::size_t>(end - from);
    // A position past the end of the file follows nothing.
    if (got < wanted) return true;
    bool at_end = got == wanted;
    std::int64_t title_start = piece_start_before(near, from, end);
    if (title_start < 0) return false;
    const unsigned char* piece = near + (title_start - from);
    bool whole = near[end - 1 - from] == '\n' || end - title_start == PIECE || at_end;
    if (!whole) return true;
    std::int64_t keyword_start = piece[0] == '\'' && title_start != 0 ? piece_start_before(near, from, title_start) : 0;
    if (keyword_start < 0) return false;
    if (piece[0] != '\'' || title_start == 0 ||
        !keyword_line_of(near, from, keyword_start, title_start, entry.keyword)) {
        // No title: the piece is the keyword line itself, with no
        // apostrophe piece after it to pass over.
        if (keyword_line_of(near, from, title_start, end, entry.keyword)) {
            title.in_place = at_end || near[wanted] != '\'';
            if (title.in_place) title.keyword_start = title_start;
        }
        return true;
    }
    std::int64_t to = end;
    if (to > title_start + 1 && near[to - 1 - from] == '\n') --to;
    if (to > title_start + 1 && near[to - 1 - from] == '\r') --to;
    std::size_t length = static_cast<std::size_t>(to - title_start - 1);
    std::memcpy(title.text, piece + 1, length);
    title.text[length] = '\0';
    title.start = title_start;
    title.keyword_start = keyword_start;
    title.in_place = true;
    return true;
}

// The same, reading those bytes: one read, of the bytes just before the
// position and the one at it. False also when they cannot be read.
bool title_nearby(int fd, const KeywordEntry& entry, TopicTitle& title) {
    title.text[0] = '\0';
    title.start = -1;
    title.keyword_start = -1;
    title.in_place = false;
    std::int64_t end = entry.position;
    if (end <= 0) return true;
    std::int64_t from = std::max<std::int64_t>(0, end - NEARBY);
    unsigned char near[NEARBY + 1];
    auto wanted = static_cast<std::size_t>(end - from);
    ssize_t got = pread(fd, near, wanted + 1, from);
    if (got < 0) return false;
    return title_from_bytes(near, from, static_cast<std::size_t>(got), entry, title);
}

// A later entry of the same keyword and position can only come from the
// title line itself, which holds the marker: it has no title.
void drop_twin_title(const IndexReading& index, int entry, TopicTitle& title) {
    for (int k = 0; k < entry && title.start >= 0; ++k) {
        if (index.entries[k].position == index.entries[entry].position &&
            std::strcmp(index.entries[k].keyword, index.entries[entry].keyword) == 0) {
            title.text[0] = '\0';
            title.start = -1;
        }
    }
}

} // namespace

bool find_title_nearby(int fd, const IndexReading& index, int entry, TopicTitle& title) {
    if (!title_nearby(fd, index.entries[entry], title)) return false;
    drop_twin_title(index, entry, title);
    return true;
}

bool title_in_bytes(const unsigned char* near, std::int64_t from, std::size_t got, const IndexReading& index, int entry,
                    TopicTitle& title) {
    if (!title_from_bytes(near, from, got, index.entries[entry], title)) return false;
    drop_twin_title(index, entry, title);
    return true;
}

bool find_titles(int fd, const IndexReading& index, TopicTitle titles[MAX_KEYWORDS], const ReadWindow& window) {
    // Most help is in short lines: the bytes just before each position
    // tell its title, and nothing else need be read.
    bool nearby = true;
    for (int i = 0; i < index.count && nearby; ++i) nearby = find_title_nearby(fd, index, i, titles[i]);
    if (nearby) return true;
    // Else one pass from the start, which finds where every line begins.
    TitleSearch search{};
    search.index = &index;
    search.titles = titles;
    search.last_position = -1;
    for (int i = 0; i < index.count; ++i) {
        search.by_position[i] = i;
        search.found[i] = false;
        titles[i].text[0] = '\0';
        titles[i].start = -1;
        titles[i].keyword_start = -1;
        titles[i].in_place = false;
        search.last_position = std::max(search.last_position, index.entries[i].position);
    }
    std::stable_sort(search.by_position, search.by_position + index.count,
                     [&](int a, int b) { return index.entries[a].position < index.entries[b].position; });
    ByteReader reader;
    byte_reader_attach_at(reader, fd, 0, window.data, window.size);
    walk_keyword_lines(reader, take_title, nullptr, &search);
    errno = reader.error;
    return reader.error == 0;
}
