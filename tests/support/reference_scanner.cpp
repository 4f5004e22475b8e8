// The plain scanner, kept beside the fast one as the definition of what a
// scan must yield. It follows the format word for word: read a piece into
// a 256-byte line buffer, walk it for the marker, take the position from
// the count of bytes read so far.
#include <cstdio>
#include <cstring>

#include "test_support.h"

namespace {

struct Source {
    const std::string& bytes;
    std::size_t offset = 0;
};

// Reads one piece; returns false, leaving `line` as it was, when the file
// ends before any byte is read.
bool read_piece(Source& source, unsigned char line[256]) {
    if (source.offset >= source.bytes.size()) return false;
    std::size_t n = 0;
    while (n < 255 && source.offset < source.bytes.size()) {
        unsigned char byte = static_cast<unsigned char>(source.bytes[source.offset++]);
        line[n++] = byte;
        if (byte == '\n') break;
    }
    line[n] = '\0';
    return true;
}

bool reference_keyword(const unsigned char* line, std::string& keyword) {
    std::size_t i = 0;
    for (;;) {
        if (line[i] == '\0') return false;
        if (line[i] == '@') {
            if (line[i + 1] == '@') break;
            if (line[i + 1] == '\0') return false;
            i += 2;
        } else {
            ++i;
        }
    }
    keyword.clear();
    for (std::size_t j = i + 2; keyword.size() < 10; ++j) {
        unsigned char byte = line[j];
        if (byte == '\r' || byte == '\n' || byte == '\0') break;
        keyword.push_back(static_cast<char>(byte));
    }
    return true;
}

void print(std::string& console, const std::string& text) {
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        console.append(text, from, lf - from).append("\r\n");
        from = lf + 1;
    }
    console.append(text, from);
}

} // namespace

ScanOutcome scan_with_reference(const std::string& bytes) {
    ScanOutcome outcome;
    Source source{bytes};
    unsigned char line[256] = {};
    bool got = read_piece(source, line);
    while (got) {
        std::string keyword;
        if (!reference_keyword(line, keyword)) {
            got = read_piece(source, line);
            continue;
        }
        long long position = static_cast<long long>(source.offset);
        got = read_piece(source, line);
        if (got && line[0] == '\'') position = static_cast<long long>(source.offset);
        int number = static_cast<int>(outcome.entries.size());
        outcome.entries.push_back({keyword, position});
        // The progress line holds no LF: it goes into the console as it is.
        char progress[160];
        int length = std::snprintf(progress, sizeof progress, "%45s\rKeyword=> %s, Position=> %lld, Keyword # %d\r", "",
                                   keyword.c_str(), position, number);
        outcome.console.append(progress, static_cast<std::size_t>(length));
        if (outcome.entries.size() == 200) {
            print(outcome.console, "\n\r* * * Maximum of 200 keywords have been indexed. * * *\n\r");
            break;
        }
    }
    return outcome;
}
