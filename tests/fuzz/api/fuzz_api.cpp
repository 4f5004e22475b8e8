// The library's API on arbitrary bytes: a message file and an index (its
// own bytes, or the one the builder writes for the message file) through
// open, every entry and its title, a lookup of each keyword and of a
// longer one, the first topics' ranges and their text read as it stands,
// with LF line ends through the terminal filter, and from CP437, in pieces
// of a size the input chooses, which must give what one read gives; a
// part read from a seek, and the list the loose lookup's filter gives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <kwndx.h>

namespace {

std::string folder;

void write_file(const std::string& name, const std::uint8_t* bytes, std::size_t length) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || (length > 0 && std::fwrite(bytes, 1, length, f) != length) || std::fclose(f) != 0) std::abort();
}

// The text of `entry`, `piece` bytes a read; empty with `ok` false when
// the reading fails.
std::string read_text(kwndx_help* help, int entry, const char* charset, unsigned flags, std::size_t piece, bool& ok) {
    kwndx_text* text = nullptr;
    std::string all;
    ok = kwndx_text_open(help, entry, charset, flags, &text) == KWNDX_OK;
    char buffer[4096];
    std::size_t got = 0;
    while (ok && (ok = kwndx_text_read(text, buffer, piece, &got) == KWNDX_OK) && got > 0) {
        if (got > piece) std::abort();
        all.append(buffer, got);
    }
    kwndx_text_close(text);
    return all;
}

// A part of the text read on its own, from a seek, is that part of the
// whole, in the file's own bytes whatever set the handle has.
void seek_within(kwndx_help* help, int entry, const std::string& whole, std::size_t piece) {
    kwndx_text* text = nullptr;
    if (kwndx_text_open(help, entry, "CP437", KWNDX_TEXT_UNCONVERTED, &text) != KWNDX_OK) return;
    std::size_t from = std::min(whole.size(), piece * 3);
    std::size_t to = std::min(whole.size(), from + piece * 5);
    if (kwndx_text_seek(text, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)) != KWNDX_OK) std::abort();
    std::string part;
    char buffer[64];
    std::size_t got = 0;
    while (kwndx_text_read(text, buffer, sizeof buffer, &got) == KWNDX_OK && got > 0) part.append(buffer, got);
    if (part != whole.substr(from, to - from)) std::abort();
    if (kwndx_text_seek(text, 0, static_cast<std::int64_t>(whole.size()) + 1) != KWNDX_ERROR_ARGUMENT) std::abort();
    kwndx_text_close(text);
}

void read_every_way(kwndx_help* help, int entry, std::size_t piece, std::int64_t size) {
    struct Way {
        const char* charset;
        unsigned flags;
    };
    for (Way way : {Way{nullptr, 0}, Way{nullptr, KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL}, Way{"CP437", KWNDX_TEXT_LF}}) {
        bool whole_ok = false;
        bool pieces_ok = false;
        std::string whole = read_text(help, entry, way.charset, way.flags, sizeof(char[4096]), whole_ok);
        std::string pieces = read_text(help, entry, way.charset, way.flags, piece, pieces_ok);
        if (whole_ok != pieces_ok || whole != pieces) std::abort();
        if (way.charset == nullptr && way.flags == 0 && whole_ok) {
            std::int64_t start = 0;
            std::int64_t end = 0;
            if (kwndx_topic_range(help, entry, &start, &end) != KWNDX_OK) std::abort();
            if (start < 0 || end < start || end > size || static_cast<std::int64_t>(whole.size()) != end - start)
                std::abort();
            seek_within(help, entry, whole, piece);
        }
    }
}

void look_everything_up(kwndx_help* help, std::size_t piece, std::int64_t size) {
    int count = kwndx_count(help);
    if (count < 0 || count > KWNDX_MAX_ENTRIES) std::abort();
    for (int i = 0; i < count; ++i) {
        kwndx_entry entry{};
        if (kwndx_get_entry(help, i, &entry) != KWNDX_OK || entry.keyword_length > KWNDX_MAX_KEYWORD) std::abort();
        char title[KWNDX_MAX_TITLE + 1];
        std::size_t length = 0;
        int code = kwndx_title(help, i, title, sizeof title, &length);
        if (code == KWNDX_OK && (length > KWNDX_MAX_TITLE || std::strlen(title) != length)) std::abort();
        int found = -1;
        code = kwndx_lookup(help, entry.keyword, entry.keyword_length, &found);
        if ((code == KWNDX_OK || code == KWNDX_ERROR_STALE) && (found < 0 || found > i)) std::abort();
        std::string longer = std::string(entry.keyword, entry.keyword_length) + "XYZ";
        kwndx_lookup(help, longer.data(), longer.size(), &found);
        // Each reading opens a converter: a few entries' texts say as much
        // as all of them, at a fraction of the cost.
        if (i < 4) read_every_way(help, i, piece, size);
    }
    kwndx_entry none{};
    if (kwndx_get_entry(help, count, &none) != KWNDX_ERROR_ARGUMENT) std::abort();
}

int count_match(const kwndx_search_match* match, void* context) {
    if (match->text_length > 0 && match->text == nullptr) std::abort();
    if (match->entry < -1 || match->line < 1 || match->offset < 0) std::abort();
    ++*static_cast<int*>(context);
    return 0;
}

// The loose lookup of a few words taken from the input, and the search for
// them: whatever the bytes, a found entry is in range and the candidates
// are as many as said.
void find_and_search(kwndx_help* help, const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 1 < size && at < 64; at += 7) {
        std::size_t length = std::min<std::size_t>(1 + data[at] % 12, size - at - 1);
        const char* word = reinterpret_cast<const char*>(data + at + 1);
        int candidates[KWNDX_MAX_ENTRIES];
        kwndx_match match{};
        match.size = sizeof match;
        match.candidates = candidates;
        match.room = KWNDX_MAX_ENTRIES;
        int code = kwndx_find(help, word, length, &match);
        if (code == KWNDX_OK && (match.entry < 0 || match.entry >= kwndx_count(help))) std::abort();
        if (code == KWNDX_ERROR_AMBIGUOUS && (match.count < 2 || match.count > kwndx_count(help))) std::abort();
        // The entry found is one the filter lets through.
        int entries[KWNDX_MAX_ENTRIES];
        int count = -1;
        if (kwndx_filter(help, word, length, entries, KWNDX_MAX_ENTRIES, &count) != KWNDX_OK) std::abort();
        if (count < 0 || count > kwndx_count(help)) std::abort();
        if (code == KWNDX_OK && std::find(entries, entries + count, match.entry) == entries + count) std::abort();
        int matches = 0;
        code = kwndx_search(help, word, length, count_match, &matches);
        if (code != KWNDX_OK && code != KWNDX_ERROR_NO_MEMORY) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/kwndx-fuzz-api-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    folder = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    bool built = (data[0] & 1) != 0;
    std::size_t piece = 1 + data[0] / 2 % 64;
    std::size_t split = std::min<std::size_t>(size - 3, std::size_t{data[1]} << 8 | data[2]);
    const std::uint8_t* message = data + 3;
    // An empty index is looked at again for half a second (a run may be
    // about to write it): the tests have that case.
    if (!built && split == size - 3) return 0;
    std::string message_name = folder + "/F.MSG";
    std::string index_name = folder + "/F.NDX";
    write_file(message_name, message, built ? size - 3 : split);
    int count_built = -1;
    if (built) {
        if (kwndx_build(message_name.c_str(), nullptr, &count_built, nullptr) != KWNDX_OK) std::abort();
    } else {
        write_file(index_name, message + split, size - 3 - split);
    }
    kwndx_help* help = nullptr;
    kwndx_problem problem{};
    int code = kwndx_open(message_name.c_str(), nullptr, &help, &problem);
    if (built && code != KWNDX_OK) std::abort();
    if (code == KWNDX_ERROR_MALFORMED && (problem.offset < 0 || problem.expected[0] == '\0')) std::abort();
    if (code != KWNDX_OK) return 0;
    look_everything_up(help, piece, static_cast<std::int64_t>(built ? size - 3 : split));
    find_and_search(help, message, built ? size - 3 : split);
    kwndx_close(help);
    // The same help from memory, its index missing: the scan-open serves
    // what kwndx would write, which for a built index is the index itself.
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    if (kwndx_open_memory(message, built ? size - 3 : split, nullptr, 0, &options, &help, nullptr) != KWNDX_OK)
        std::abort();
    if (built && kwndx_count(help) != count_built) std::abort();
    find_and_search(help, message, built ? size - 3 : split);
    kwndx_close(help);
    // An index that the builder wrote from the same file is never stale.
    if (built) {
        kwndx_verdict verdict{};
        if (kwndx_check(message_name.c_str(), nullptr, &verdict, nullptr, nullptr, nullptr) != KWNDX_OK ||
            verdict.state != KWNDX_UP_TO_DATE)
            std::abort();
    }
    return 0;
}
