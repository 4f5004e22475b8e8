#include "kwndx-show/topic_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "console/diagnostics.h"
#include "console/json_lines.h"
#include "platform/byte_count.h"

namespace {

constexpr std::size_t PRINT_CHUNK = std::size_t{64} * 1024;
// The window the walk searches, where the caller names none.
constexpr std::size_t SEARCH_WINDOW = std::size_t{256} * 1024;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The walk through the message file, a line at a time.
struct Search {
    TextStream* out = nullptr;
    Printer* text = nullptr;
    const std::string* name = nullptr;
    int fd = -1;
    const HelpList* index = nullptr;
    const ListedTitle* titles = nullptr;
    std::string word; // lower case

    // Each position once, in the file's order, with the first entry there.
    int topic_entry[KWNDX_MAX_ENTRIES] = {};
    int topics = 0;
    int next_topic = 0;  // the first not yet reached
    int open_topic = -1; // the one whose text the walk is in, or -1
    // The entries with a title, in the file's order.
    int title_entry[KWNDX_MAX_ENTRIES] = {};
    int title_count = 0;
    int next_title = 0;

    std::int64_t offset = 0; // of the next byte handed over
    // LF bytes are counted up to `counted_to`, where the line is
    // `line_number`, begun at `line_start`.
    std::int64_t counted_to = 0;
    std::int64_t line_number = 1;
    std::int64_t line_start = 0;
    // A line whose end has not come yet: one that matched, to be printed
    // at its end, or one that holds no topic's text, to be passed over.
    bool line_open = false;
    bool line_matched = false;
    int line_owner = -1; // the entry the matched line belongs to
    std::int64_t open_line_number = 0;
    std::int64_t open_line_start = 0;
    std::string lowered;    // the bytes searched: the last chunk's tail, then this chunk, in lower case
    std::string shown_name; // "NAME:" as each line begins, made once
    // The chunk being searched, from which a line within it is printed
    // without reading it again.
    const unsigned char* chunk = nullptr;
    std::int64_t chunk_base = 0;
    std::int64_t chunk_end = 0;

    std::int64_t printed = 0;
    int error = 0;
    unsigned char print_chunk[PRINT_CHUNK] = {}; // a line read again, where the chunk no longer holds it
};

std::int64_t topic_position(const Search& s, int topic) { return s.index->entries[s.topic_entry[topic]].position; }

// Reaches every topic whose position is at or before `offset`.
void reach_topics(Search& s, std::int64_t offset) {
    while (s.next_topic < s.topics && topic_position(s, s.next_topic) <= offset) s.open_topic = s.next_topic++;
}

// A keyword line ends the text of the topic the walk is in.
int keyword_line_found(const kwndx_keyword_line* line, void* context) {
    auto& s = *static_cast<Search*>(context);
    reach_topics(s, line->start);
    if (s.open_topic >= 0 && topic_position(s, s.open_topic) <= line->start) s.open_topic = -1;
    return 1;
}

// The entry that the line beginning at `offset` belongs to.
int owner_of_line(Search& s, std::int64_t offset) {
    reach_topics(s, offset);
    while (s.next_title < s.title_count && s.index->entries[s.title_entry[s.next_title]].position <= offset)
        ++s.next_title;
    if (s.next_title < s.title_count && s.titles[s.title_entry[s.next_title]].start <= offset)
        return s.title_entry[s.next_title];
    return s.open_topic >= 0 ? s.topic_entry[s.open_topic] : -1;
}

// Prints the line [start, end) of the file through the text printer: from
// the chunk in hand where it lies within it, else read again, since the
// bytes of a line that goes on past a chunk are not kept.
bool print_line_bytes(Search& s, std::int64_t start, std::int64_t end) {
    if (start >= s.chunk_base && end <= s.chunk_end) {
        printer_put(*s.text, s.chunk + (start - s.chunk_base), static_cast<std::size_t>(end - start));
        printer_finish(*s.text);
        return true;
    }
    while (start < end) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end - start, PRINT_CHUNK));
        ssize_t got = pread(s.fd, s.print_chunk, want, start);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            s.error = got < 0 ? errno : FILE_CHANGED; // it ends before a line it held
            return false;
        }
        printer_put(*s.text, s.print_chunk, static_cast<std::size_t>(got));
        start += got;
    }
    printer_finish(*s.text);
    return true;
}

// Prints the matched line that ends at `end`, its line end (if any)
// included, and closes it.
void print_open_line(Search& s, std::int64_t end, bool has_lf) {
    s.line_open = false;
    if (!s.line_matched || s.error != 0) return;
    s.line_matched = false;
    // The line as it stands, without its line end.
    std::int64_t text_end = end - (has_lf ? 1 : 0);
    if (has_lf && text_end > s.open_line_start) {
        unsigned char before = 0;
        if (text_end - 1 >= s.chunk_base && text_end <= s.chunk_end) {
            before = s.chunk[text_end - 1 - s.chunk_base];
        } else if (pread(s.fd, &before, 1, text_end - 1) != 1) {
            before = 0;
        }
        if (before == '\r') --text_end;
    }
    TextStream& out = *s.out;
    const char* keyword = s.index->entries[s.line_owner].keyword;
    if (s.text->json) {
        JsonLine line;
        json_begin(line, out);
        json_bytes(line, "file", s.name->data(), s.name->size());
        json_number(line, "line", s.open_line_number);
        json_number(line, "column", 1);
        json_number(line, "offset", s.open_line_start);
        json_printed(line, "keyword", *s.text, keyword, std::strlen(keyword));
        json_begin_string(line, "text");
        if (print_line_bytes(s, s.open_line_start, text_end)) ++s.printed;
        json_end_string(line);
        json_end(line);
    } else {
        text_put_bytes(out, s.shown_name.data(), s.shown_name.size());
        text_put_decimal(out, s.open_line_number);
        text_put_string(out, ": ");
        printer_put_name(*s.text, keyword, std::strlen(keyword));
        text_put_string(out, ": ");
        if (print_line_bytes(s, s.open_line_start, text_end)) ++s.printed;
        text_put_byte(out, '\n');
    }
}

// Counts the LF bytes of the chunk at `base` up to the file offset `to`.
void count_lines_to(Search& s, const unsigned char* bytes, std::int64_t base, std::int64_t to) {
    if (to <= s.counted_to) return;
    const unsigned char* from = bytes + (s.counted_to - base);
    auto length = static_cast<std::size_t>(to - s.counted_to);
    std::int64_t lfs = count_byte(from, length, '\n');
    if (lfs > 0) {
        s.line_number += lfs;
        const void* last = memrchr(from, '\n', length);
        s.line_start = s.counted_to + (static_cast<const unsigned char*>(last) - from) + 1;
    }
    s.counted_to = to;
}

// Where the open line ends in the chunk: just after its LF, or -1 when it
// goes on past the chunk.
std::int64_t open_line_end(const unsigned char* bytes, std::int64_t base, std::int64_t from, std::size_t length) {
    auto at = static_cast<std::size_t>(from - base);
    const void* lf = std::memchr(bytes + at, '\n', length - at);
    return lf == nullptr ? -1 : base + (static_cast<const unsigned char*>(lf) - bytes) + 1;
}

// The chunk of text at s.offset: the word is looked for in all of it at
// once (in lower case, with memmem, in time linear in the chunk whatever
// the word's length), and only a line that holds a match is looked at:
// whom it belongs to, where it ends.
void text_walked(const void* text, std::size_t length, void* context) {
    auto& s = *static_cast<Search*>(context);
    const auto* bytes = static_cast<const unsigned char*>(text);
    const std::int64_t base = s.offset;
    const std::int64_t end = base + static_cast<std::int64_t>(length);
    s.chunk = bytes;
    s.chunk_base = base;
    s.chunk_end = end;
    std::int64_t from = base; // where the search goes on
    if (s.line_open) {
        std::int64_t line_end = open_line_end(bytes, base, base, length);
        if (line_end < 0) {
            s.offset = end;
            s.counted_to = end; // no LF in the chunk
            return;
        }
        print_open_line(s, line_end, true);
        from = line_end;
    }
    // The last chunk's bytes that a match may begin in (none after a line
    // that ended here), then this one's.
    std::size_t tail = from == base ? std::min(s.lowered.size(), s.word.size() - 1) : 0;
    std::memmove(s.lowered.data(), s.lowered.data() + (s.lowered.size() - tail), tail);
    s.lowered.resize(tail + length);
    std::transform(bytes, bytes + length, s.lowered.begin() + static_cast<std::ptrdiff_t>(tail),
                   [](unsigned char c) { return lower(static_cast<char>(c)); });
    const std::int64_t lowered_base = base - static_cast<std::int64_t>(tail);
    // A match may begin in the carried bytes.
    if (from == base) from = lowered_base;
    while (from < end) {
        const char* start = s.lowered.data() + (from - lowered_base);
        std::size_t left = s.lowered.size() - static_cast<std::size_t>(from - lowered_base);
        const void* hit = memmem(start, left, s.word.data(), s.word.size());
        if (hit == nullptr) break;
        std::int64_t match = lowered_base + (static_cast<const char*>(hit) - s.lowered.data());
        // A match that began in the last chunk is on the line the chunk began.
        count_lines_to(s, bytes, base, std::max(match, base));
        std::int64_t line_end = open_line_end(bytes, base, std::max(match, base), length);
        int owner = owner_of_line(s, s.line_start);
        if (owner >= 0) {
            s.line_matched = true;
            s.line_owner = owner;
            s.open_line_number = s.line_number;
            s.open_line_start = s.line_start;
        }
        if (line_end < 0) {
            s.line_open = true; // printed, or passed over, where it ends
            break;
        }
        s.line_open = true;
        print_open_line(s, line_end, true);
        from = line_end;
    }
    count_lines_to(s, bytes, base, end);
    s.offset = end;
}

} // namespace

std::int64_t search_help(TextStream& out, Printer& text, const std::string& message_name, int message_fd,
                         kwndx_help* help, const HelpList& index, const ListedTitle titles[KWNDX_MAX_ENTRIES],
                         const std::string& word, std::size_t window) {
    auto held = std::make_unique<Search>();
    Search& s = *held;
    s.out = &out;
    s.text = &text;
    s.name = &message_name;
    s.fd = message_fd;
    s.index = &index;
    s.titles = titles;
    s.word.assign(word);
    std::transform(s.word.begin(), s.word.end(), s.word.begin(), lower);
    if (s.word.empty()) s.word.assign(1, '\n'); // an empty word is in no line: none holds an LF
    s.lowered.reserve((window != 0 ? window : SEARCH_WINDOW) + s.word.size());
    // The name as each line shows it: filtered once, on a terminal.
    TextStream name;
    text_stream_attach_plain(name, -1);
    name.interactive = out.interactive;
    text_put_untrusted(name, message_name.data(), message_name.size());
    text_put_byte(name, ':');
    s.shown_name.assign(reinterpret_cast<const char*>(name.buffer), name.used);
    for (int i = 0; i < index.count; ++i) {
        bool seen = false;
        for (int j = 0; j < s.topics && !seen; ++j)
            seen = index.entries[s.topic_entry[j]].position == index.entries[i].position;
        if (!seen) s.topic_entry[s.topics++] = i;
        if (titles[i].start >= 0) s.title_entry[s.title_count++] = i;
    }
    auto by_position = [&](int a, int b) { return index.entries[a].position < index.entries[b].position; };
    std::stable_sort(s.topic_entry, s.topic_entry + s.topics, by_position);
    std::stable_sort(s.title_entry, s.title_entry + s.title_count,
                     [&](int a, int b) { return titles[a].start < titles[b].start; });

    int walked = kwndx_walk(help, 0, keyword_line_found, text_walked, &s, window != 0 ? window : SEARCH_WINDOW);
    int read_error = walked == KWNDX_OK ? 0 : walked == KWNDX_ERROR_NO_MEMORY ? ENOMEM : errno;
    s.chunk = nullptr;
    s.chunk_base = s.chunk_end = 0;
    if (read_error == 0 && s.line_open) print_open_line(s, s.offset, false);
    int error = read_error != 0 ? read_error : s.error;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return s.printed;
}
