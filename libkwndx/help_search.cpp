#include "libkwndx/help_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "libkwndx/scanner.h"
#include "libkwndx/topic_reader.h"
#include "platform/byte_count.h"
#include "platform/byte_reader.h"
#include "platform/read_at.h"
#include "platform/reasons.h"
#include "platform/utf8.h"
#include "platform/word_finder.h"

namespace {

// The window the walk reads the file in.
constexpr std::size_t SEARCH_WINDOW = std::size_t{256} * 1024;

// The walk through the message file, a chunk at a time.
struct Search {
    const kwndx_help* help = nullptr;
    kwndx_search_fn each = nullptr;
    void* context = nullptr;
    WordFinder finder;
    const TopicTitle* titles = nullptr;

    // Each position once, in the file's order, with the first entry there.
    int topic_entry[MAX_KEYWORDS] = {};
    int topics = 0;
    int next_topic = 0;  // the first not yet reached
    int open_topic = -1; // the one whose text the walk is in, or -1
    // The entries with a title, in the file's order.
    int title_entry[MAX_KEYWORDS] = {};
    int title_count = 0;
    int next_title = 0;
    // The last keyword line the walk met, -1 before the first.
    std::int64_t keyword_line_start = -1;

    std::int64_t offset = 0; // of the next byte handed over
    // LF bytes are counted up to `counted_to`, where the line is
    // `line_number`, begun at `line_start`.
    std::int64_t counted_to = 0;
    std::int64_t line_number = 1;
    std::int64_t line_start = 0;
    // A line that matched and whose end has not come yet, and where its
    // first match begins.
    bool line_open = false;
    kwndx_search_match open{};
    std::int64_t open_match = 0;

    // The bytes a match may begin in that the last chunk ended with, and
    // the seam they make with the next chunk's first bytes.
    std::string carry;
    std::string seam;
    // The chunk being searched, from which a line within it is handed on
    // without reading it again.
    const unsigned char* chunk = nullptr;
    std::int64_t chunk_base = 0;
    std::int64_t chunk_end = 0;

    bool stopped = false;
    int error = 0;
};

std::int64_t topic_position(const Search& s, int topic) { return s.help->index.entries[s.topic_entry[topic]].position; }

// Reaches every topic whose position is at or before `offset`.
void reach_topics(Search& s, std::int64_t offset) {
    while (s.next_topic < s.topics && topic_position(s, s.next_topic) <= offset) s.open_topic = s.next_topic++;
}

// A keyword line ends the text of the topic the walk is in.
bool keyword_line_found(const KeywordLine& line, void* context) {
    auto& s = *static_cast<Search*>(context);
    reach_topics(s, line.start);
    if (s.open_topic >= 0 && topic_position(s, s.open_topic) <= line.start) s.open_topic = -1;
    s.keyword_line_start = line.start;
    return !s.stopped && s.error == 0;
}

// What the line that begins at `start` is, and the entry it belongs to,
// told when a match in it is found: a keyword line that the walk met last
// and that begins in it makes it a keyword line.
void classify_line(Search& s, std::int64_t start, kwndx_search_match& match) {
    reach_topics(s, start);
    const IndexReading& index = s.help->index;
    while (s.next_title < s.title_count && index.entries[s.title_entry[s.next_title]].position <= start) ++s.next_title;
    if (s.next_title < s.title_count && s.titles[s.title_entry[s.next_title]].start <= start) {
        match.kind = KWNDX_LINE_TITLE;
        match.entry = s.title_entry[s.next_title];
    } else if (s.open_topic >= 0) {
        match.kind = KWNDX_LINE_TEXT;
        match.entry = s.topic_entry[s.open_topic];
    } else if (s.keyword_line_start < 0) {
        match.kind = KWNDX_LINE_PREFACE;
        match.entry = -1;
    } else {
        bool holds_keyword_line = s.keyword_line_start >= start;
        match.kind = holds_keyword_line ? KWNDX_LINE_KEYWORD : KWNDX_LINE_TEXT;
        match.entry = -1;
    }
}

// Reads the line [start, end) of the file again: it goes on past the
// chunks the walk still holds.
bool read_line(Search& s, std::int64_t start, std::int64_t end, std::string& line) {
    line.resize(static_cast<std::size_t>(end - start));
    ssize_t got = read_at(s.help->message_fd, line.data(), line.size(), start);
    if (got < 0 || static_cast<std::size_t>(got) < line.size()) {
        s.error = got < 0 ? errno : FILE_CHANGED; // it ends before a line it held
        return false;
    }
    return true;
}

// The file's bytes [start, end), from the chunk the walk holds where it
// holds them, else read into `held`; null where they cannot be read.
const char* bytes_of(Search& s, std::int64_t start, std::int64_t end, std::string& held) {
    if (start >= s.chunk_base && end <= s.chunk_end && s.chunk != nullptr)
        return reinterpret_cast<const char*>(s.chunk + (start - s.chunk_base));
    if (!read_line(s, start, end, held)) return nullptr;
    return held.data();
}

bool continues_character(const char* byte) { return utf8_continues(static_cast<unsigned char>(*byte)); }

// The bytes of UTF-8 `text` [from, length) up to the end of its last
// character that they hold whole: one the piece cuts is left out.
std::size_t whole_characters(const char* text, std::size_t from, std::size_t length) {
    std::size_t lead = length;
    while (lead > from && length - lead < 4) {
        --lead;
        if (continues_character(text + lead)) continue;
        std::size_t needed = 0;
        unsigned char low = 0;
        unsigned char high = 0;
        if (!utf8_lead(static_cast<unsigned char>(text[lead]), needed, low, high)) return length;
        return lead + 1 + needed > length ? lead : length;
    }
    return length;
}

// The part of a line [start, end) too long to hand on whole that is: at
// most KWNDX_SEARCH_TEXT_MAX bytes, the first match in the middle. Where
// the text is UTF-8 (the handle has no set), its ends fall between
// characters.
void cut_around_match(Search& s, kwndx_search_match& match, std::int64_t start, std::int64_t end) {
    constexpr std::int64_t MOST = KWNDX_SEARCH_TEXT_MAX;
    auto word = static_cast<std::int64_t>(s.finder.word.size());
    std::int64_t from = std::max(start, s.open_match - (MOST - word) / 2);
    std::int64_t to = std::min(end, from + MOST);
    from = std::max(start, to - MOST);
    std::string held;
    const char* text = bytes_of(s, from, to, held);
    if (text == nullptr) return;
    std::size_t skipped = 0;
    auto length = static_cast<std::size_t>(to - from);
    if (s.help->charset.empty()) {
        if (from > start) {
            while (skipped < 3 && skipped < length && continues_character(text + skipped)) ++skipped;
        }
        if (to < end) length = whole_characters(text, skipped, length);
    }
    match.text = text + skipped;
    match.text_length = length - skipped;
    match.text_offset = from + static_cast<std::int64_t>(skipped);
    match.cut = 0;
    if (match.text_offset > start) match.cut |= KWNDX_CUT_BEFORE;
    if (from + static_cast<std::int64_t>(length) < end) match.cut |= KWNDX_CUT_AFTER;
    if (s.each(&match, s.context) != 0) s.stopped = true;
}

// Hands on the matched line that ends at `end` (just past its LF, or at
// the end of the file), and closes it: whole, or cut around its first
// match where it is longer than KWNDX_SEARCH_TEXT_MAX.
void hand_on_open_line(Search& s, std::int64_t end, bool has_lf) {
    s.line_open = false;
    if (s.stopped || s.error != 0) return;
    kwndx_search_match& match = s.open;
    std::int64_t text_end = end - (has_lf ? 1 : 0);
    std::string held;
    if (text_end - match.offset > KWNDX_SEARCH_TEXT_MAX) {
        // Only the last byte of a long line is read for its CR: the rest
        // is read around the match.
        if (has_lf) {
            const char* last = bytes_of(s, text_end - 1, text_end, held);
            if (last == nullptr) return;
            if (*last == '\r') --text_end;
        }
        return cut_around_match(s, match, match.offset, text_end);
    }
    const char* text = bytes_of(s, match.offset, text_end, held);
    if (text == nullptr) return;
    auto length = static_cast<std::size_t>(text_end - match.offset);
    if (has_lf && length > 0 && text[length - 1] == '\r') --length;
    match.text = text;
    match.text_length = length;
    match.text_offset = match.offset;
    match.cut = 0;
    if (s.each(&match, s.context) != 0) s.stopped = true;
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

// Where the line that holds `from` ends in the chunk: just after its LF,
// or -1 when it goes on past the chunk.
std::int64_t line_end_in(const unsigned char* bytes, std::int64_t base, std::int64_t from, std::size_t length) {
    auto at = static_cast<std::size_t>(from - base);
    const void* lf = std::memchr(bytes + at, '\n', length - at);
    return lf == nullptr ? -1 : base + (static_cast<const unsigned char*>(lf) - bytes) + 1;
}

// A match at `match` (at or after the chunk's base, where its line is;
// the word itself begins at `first_byte`, which is earlier for one that
// begins in the carry): its line is opened, and handed on where it ends in
// the chunk. Returns where the search goes on, or -1 when the line goes on
// past the chunk.
std::int64_t take_match(Search& s, const unsigned char* bytes, std::int64_t base, std::size_t length,
                        std::int64_t match, std::int64_t first_byte) {
    count_lines_to(s, bytes, base, match);
    s.line_open = true;
    s.open = kwndx_search_match{};
    s.open.size = sizeof s.open;
    s.open.line = s.line_number;
    s.open.offset = s.line_start;
    s.open_match = first_byte;
    classify_line(s, s.line_start, s.open);
    std::int64_t end = line_end_in(bytes, base, match, length);
    if (end < 0) return -1;
    hand_on_open_line(s, end, true);
    // The next line begins where this one ends, after its one LF past the
    // match: the next match counts from there, not from this one.
    s.line_number += 1;
    s.line_start = s.counted_to = end;
    return end;
}

// A match that begins in the bytes the last chunk ended with, and ends in
// this one: the seam of the two is searched. Returns where in the chunk
// the search goes on.
std::int64_t search_seam(Search& s, const unsigned char* bytes, std::int64_t base, std::size_t length) {
    std::size_t size = s.finder.word.size();
    if (s.carry.empty() || size < 2) return base;
    std::size_t taken = std::min(length, size - 1);
    s.seam.assign(s.carry);
    s.seam.append(reinterpret_cast<const char*>(bytes), taken);
    long long hit = word_finder_next(s.finder, reinterpret_cast<const unsigned char*>(s.seam.data()), s.seam.size(), 0);
    if (hit < 0 || static_cast<std::size_t>(hit) >= s.carry.size()) return base;
    // The match is on the line the chunk began in, and begins in the carry.
    std::int64_t next =
        take_match(s, bytes, base, length, base, base - static_cast<std::int64_t>(s.carry.size()) + hit);
    return next < 0 ? base + static_cast<std::int64_t>(length) : next;
}

// Keeps the chunk's last bytes that a match may begin in, for the next.
void keep_carry(Search& s, const unsigned char* bytes, std::size_t length, std::int64_t searched_to,
                std::int64_t base) {
    std::size_t size = s.finder.word.size();
    std::size_t keep = std::min(length, size - 1);
    std::int64_t from = std::max(base + static_cast<std::int64_t>(length - keep), searched_to);
    auto start = static_cast<std::size_t>(std::min<std::int64_t>(from - base, static_cast<std::int64_t>(length)));
    // Short chunks: the carry runs on over several of them.
    if (start == 0 && length < size - 1) {
        s.carry.append(reinterpret_cast<const char*>(bytes), length);
        if (s.carry.size() > size - 1) s.carry.erase(0, s.carry.size() - (size - 1));
        return;
    }
    s.carry.assign(reinterpret_cast<const char*>(bytes + start), length - start);
}

// The chunk of text at s.offset: the word is looked for in all of it at
// once, and only a line that holds a match is looked at further.
void text_walked(const unsigned char* bytes, std::size_t length, void* context) {
    auto& s = *static_cast<Search*>(context);
    if (s.stopped || s.error != 0) return;
    const std::int64_t base = s.offset;
    const std::int64_t end = base + static_cast<std::int64_t>(length);
    s.chunk = bytes;
    s.chunk_base = base;
    s.chunk_end = end;
    std::int64_t from = 0; // where the search goes on
    if (s.line_open) {
        std::int64_t line_end = line_end_in(bytes, base, base, length);
        if (line_end < 0) {
            s.offset = end;
            s.counted_to = end; // no LF in the chunk
            s.carry.clear();
            return;
        }
        hand_on_open_line(s, line_end, true);
        from = line_end;
        s.carry.clear();
    } else {
        from = search_seam(s, bytes, base, length);
        if (s.line_open) from = end;
    }
    while (from < end && !s.stopped && s.error == 0) {
        long long hit = word_finder_next(s.finder, bytes, length, static_cast<std::size_t>(from - base));
        if (hit < 0) break;
        std::int64_t next = take_match(s, bytes, base, length, base + hit, base + hit);
        if (next < 0) {
            from = end;
            break;
        }
        from = next;
    }
    if (!s.line_open) keep_carry(s, bytes, length, from, base);
    if (s.line_open) s.carry.clear();
    count_lines_to(s, bytes, base, end);
    s.offset = end;
}

// The topics by position and the titles by place, as the walk meets them.
void order_entries(Search& s) {
    const IndexReading& index = s.help->index;
    for (int i = 0; i < index.count; ++i) {
        bool seen = false;
        for (int j = 0; j < s.topics && !seen; ++j)
            seen = index.entries[s.topic_entry[j]].position == index.entries[i].position;
        if (!seen) s.topic_entry[s.topics++] = i;
        if (s.titles[i].start >= 0) s.title_entry[s.title_count++] = i;
    }
    auto by_position = [&](int a, int b) { return index.entries[a].position < index.entries[b].position; };
    std::stable_sort(s.topic_entry, s.topic_entry + s.topics, by_position);
    std::stable_sort(s.title_entry, s.title_entry + s.title_count,
                     [&](int a, int b) { return s.titles[a].start < s.titles[b].start; });
}

} // namespace

int search_help(const kwndx_help& help, const std::string& word, kwndx_search_fn each, void* context,
                std::size_t window) {
    if (word.empty()) return KWNDX_OK; // an empty word is in no line
    auto held = std::make_unique<Search>();
    Search& s = *held;
    s.help = &help;
    s.each = each;
    s.context = context;
    word_finder_set(s.finder, word.data(), word.size());
    std::size_t size = window != 0 ? window : SEARCH_WINDOW;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    std::unique_ptr<TopicTitle[]> titles(new TopicTitle[MAX_KEYWORDS]);
    ReadWindow title_window{bytes.get(), size};
    if (!find_titles(help.message_fd, help.index, titles.get(), title_window)) return code_from_errno();
    s.titles = titles.get();
    order_entries(s);
    ByteReader reader;
    byte_reader_attach_at(reader, help.message_fd, 0, bytes.get(), size);
    if (!byte_reader_watch(reader)) return code_from_errno();
    walk_keyword_lines(reader, keyword_line_found, text_walked, &s);
    if (reader.error == 0 && s.error == 0 && !s.stopped && s.line_open) {
        s.chunk = nullptr;
        s.chunk_base = s.chunk_end = 0;
        hand_on_open_line(s, s.offset, false);
    }
    int error = reader.error != 0 ? reader.error : s.error;
    if (error != 0) {
        errno = error;
        return code_from_errno();
    }
    return s.stopped ? KWNDX_ERROR_STOPPED : KWNDX_OK;
}
