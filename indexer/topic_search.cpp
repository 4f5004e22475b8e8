#include "topic_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/byte_reader.h"
#include "platform/diagnostics.h"
#include "platform/json_lines.h"

namespace {

constexpr std::size_t SEARCH_BUFFER_SIZE = std::size_t{256} * 1024;
constexpr std::size_t PRINT_CHUNK = std::size_t{64} * 1024;

unsigned char search_buffer[SEARCH_BUFFER_SIZE];
unsigned char print_chunk[PRINT_CHUNK];

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The walk through the message file, a line at a time.
struct Search {
    TextStream* out = nullptr;
    Printer* text = nullptr;
    const std::string* name = nullptr;
    int fd = -1;
    const IndexReading* index = nullptr;
    const TopicTitle* titles = nullptr;
    std::string word; // lower case

    // Each position once, in the file's order, with the first entry there.
    int topic_entry[MAX_KEYWORDS] = {};
    int topics = 0;
    int next_topic = 0;  // the first not yet reached
    int open_topic = -1; // the one whose text the walk is in, or -1
    // The entries with a title, in the file's order.
    int title_entry[MAX_KEYWORDS] = {};
    int title_count = 0;
    int next_title = 0;

    std::int64_t offset = 0; // of the next byte handed over
    std::int64_t line_number = 1;
    std::int64_t line_start = 0;
    bool line_begun = false;
    int line_owner = -1; // the entry the line belongs to, or -1
    bool line_matched = false;
    std::string tail; // the line's last bytes, lower case, that a match may begin in
    std::string scratch;

    std::int64_t printed = 0;
    int error = 0;
};

std::int64_t topic_position(const Search& s, int topic) { return s.index->entries[s.topic_entry[topic]].position; }

// Reaches every topic whose position is at or before `offset`.
void reach_topics(Search& s, std::int64_t offset) {
    while (s.next_topic < s.topics && topic_position(s, s.next_topic) <= offset) s.open_topic = s.next_topic++;
}

// A keyword line ends the text of the topic the walk is in.
bool keyword_line_found(const KeywordLine& line, void* context) {
    auto& s = *static_cast<Search*>(context);
    reach_topics(s, line.start);
    if (s.open_topic >= 0 && topic_position(s, s.open_topic) <= line.start) s.open_topic = -1;
    return true;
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

// Looks for the word in the line's next bytes, and in any that the last
// ones began.
void match_in(Search& s, const unsigned char* bytes, std::size_t length) {
    if (s.line_owner < 0 || s.line_matched || length == 0) return;
    s.scratch.resize(s.tail.size() + length);
    std::copy(s.tail.begin(), s.tail.end(), s.scratch.begin());
    std::transform(bytes, bytes + length, s.scratch.begin() + static_cast<std::ptrdiff_t>(s.tail.size()),
                   [](unsigned char c) { return lower(static_cast<char>(c)); });
    s.line_matched = s.scratch.find(s.word) != std::string::npos;
    std::size_t keep = std::min(s.scratch.size(), s.word.size() - 1);
    s.tail.resize(keep);
    std::copy(s.scratch.end() - static_cast<std::ptrdiff_t>(keep), s.scratch.end(), s.tail.begin());
}

// Prints the line [start, end) of the file, read again, through the text
// printer: the bytes of a matching line are not kept while it is searched.
bool print_line_bytes(Search& s, std::int64_t start, std::int64_t end) {
    while (start < end) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end - start, PRINT_CHUNK));
        ssize_t got = pread(s.fd, print_chunk, want, start);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            s.error = got < 0 ? errno : FILE_CHANGED; // it ends before a line it held
            return false;
        }
        printer_put(*s.text, print_chunk, static_cast<std::size_t>(got));
        start += got;
    }
    printer_finish(*s.text);
    return true;
}

// Ends the line at `end`, its line end included.
void end_line(Search& s, std::int64_t end, bool has_lf) {
    if (s.line_matched && s.error == 0) {
        // The line as it stands, without its line end.
        std::int64_t text_end = end - (has_lf ? 1 : 0);
        if (has_lf && text_end > s.line_start) {
            unsigned char before = 0;
            if (pread(s.fd, &before, 1, text_end - 1) == 1 && before == '\r') --text_end;
        }
        TextStream& out = *s.out;
        const char* keyword = s.index->entries[s.line_owner].keyword;
        if (s.text->json) {
            JsonLine line;
            json_begin(line, out);
            json_bytes(line, "file", s.name->data(), s.name->size());
            json_number(line, "line", s.line_number);
            json_number(line, "column", 1);
            json_number(line, "offset", s.line_start);
            json_printed(line, "keyword", *s.text, keyword, std::strlen(keyword));
            json_begin_string(line, "text");
            if (print_line_bytes(s, s.line_start, text_end)) ++s.printed;
            json_end_string(line);
            json_end(line);
        } else {
            text_put_untrusted(out, s.name->data(), s.name->size());
            text_put_byte(out, ':');
            text_put_decimal(out, s.line_number);
            text_put_string(out, ": ");
            printer_put_name(*s.text, keyword, std::strlen(keyword));
            text_put_string(out, ": ");
            if (print_line_bytes(s, s.line_start, text_end)) ++s.printed;
            text_put_byte(out, '\n');
        }
    }
    if (has_lf) ++s.line_number;
    s.line_start = end;
    s.line_begun = false;
    s.line_matched = false;
    s.tail.clear();
}

void text_walked(const unsigned char* bytes, std::size_t length, void* context) {
    auto& s = *static_cast<Search*>(context);
    std::size_t at = 0;
    while (at < length) {
        if (!s.line_begun) {
            s.line_begun = true;
            s.line_owner = owner_of_line(s, s.offset + static_cast<std::int64_t>(at));
        }
        const void* lf = std::memchr(bytes + at, '\n', length - at);
        std::size_t upto =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) + 1 : length;
        match_in(s, bytes + at, upto - at);
        at = upto;
        if (lf != nullptr) end_line(s, s.offset + static_cast<std::int64_t>(at), true);
    }
    s.offset += static_cast<std::int64_t>(length);
}

} // namespace

std::int64_t search_help(TextStream& out, Printer& text, const std::string& message_name, int message_fd,
                         const IndexReading& index, const TopicTitle titles[MAX_KEYWORDS], const std::string& word) {
    static Search s;
    s = Search{};
    s.out = &out;
    s.text = &text;
    s.name = &message_name;
    s.fd = message_fd;
    s.index = &index;
    s.titles = titles;
    s.word.assign(word);
    std::transform(s.word.begin(), s.word.end(), s.word.begin(), lower);
    if (s.word.empty()) s.word.assign(1, '\n'); // an empty word is in no line: none holds an LF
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

    if (lseek(message_fd, 0, SEEK_SET) < 0) return -1;
    ByteReader reader;
    byte_reader_attach(reader, message_fd, search_buffer, SEARCH_BUFFER_SIZE);
    walk_keyword_lines(reader, keyword_line_found, text_walked, &s);
    if (reader.error == 0 && s.line_begun) end_line(s, s.offset, false);
    int error = reader.error != 0 ? reader.error : s.error;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return s.printed;
}
