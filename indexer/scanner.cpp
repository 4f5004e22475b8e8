#include "scanner.h"

#include <algorithm>
#include <cstring>

#include "platform/text_stream.h"

// The scan never walks the file piece by piece. Pieces only matter where a
// marker may be, so it searches the buffered bytes for "@@" with memchr and
// works out the piece around each candidate from the start of its line:
// pieces begin at a line's start and every 255 bytes after it.
//
// The reader's window must hold the whole piece around a candidate (up to
// 254 bytes before it) and, after it, the rest of that piece and the whole
// apostrophe piece that may follow: LOOKAHEAD bytes.

namespace {

constexpr std::int64_t PIECE = static_cast<std::int64_t>(PIECE_MAX);
constexpr std::int64_t LOOKAHEAD = 2 * PIECE + 2;

constexpr char LIMIT_MESSAGE[] = "\n\r* * * Maximum of 200 keywords have been indexed. * * *\n\r";

struct Scan {
    ByteReader& in;
    std::int64_t search = 0;     // where the search for the next candidate resumes
    std::int64_t line_start = 0; // start of the line holding line_known
    std::int64_t line_known = 0; // no LF in [line_start, line_known)
};

const unsigned char* byte_at(const ByteReader& in, std::int64_t offset) { return in.data + (offset - in.base); }

std::int64_t offset_of(const ByteReader& in, const void* byte) {
    return in.base + (static_cast<const unsigned char*>(byte) - in.data);
}

std::int64_t window_end(const ByteReader& in) { return in.base + static_cast<std::int64_t>(in.length); }

// Brings line_start up to `offset`, looking back only over bytes not yet
// looked at, so that every byte is searched for an LF at most once.
void advance_line_start(Scan& scan, std::int64_t offset) {
    if (offset <= scan.line_known) return;
    const void* lf =
        memrchr(byte_at(scan.in, scan.line_known), '\n', static_cast<std::size_t>(offset - scan.line_known));
    if (lf != nullptr) scan.line_start = offset_of(scan.in, lf) + 1;
    scan.line_known = offset;
}

// Moves the window on, keeping what a candidate at or after scan.search
// may still need to look back at.
void refill(Scan& scan) {
    std::int64_t keep = std::max(scan.search - PIECE, scan.in.base);
    advance_line_start(scan, keep);
    byte_reader_refill(scan.in, static_cast<std::size_t>(keep - scan.in.base));
}

// The end of the piece that begins at `start`: after its first LF, at 255
// bytes or at `end`, the end of what can be read.
std::int64_t piece_end(const ByteReader& in, std::int64_t start, std::int64_t end) {
    std::int64_t limit = std::min(start + PIECE, end);
    const void* lf = std::memchr(byte_at(in, start), '\n', static_cast<std::size_t>(limit - start));
    return lf != nullptr ? offset_of(in, lf) + 1 : limit;
}

// Handles the candidate marker at `at` and returns true when its piece is a
// keyword line, whose entry it fills. Either way the search resumes at the
// next piece: only the first marker of a piece counts.
bool take_candidate(Scan& scan, std::int64_t at, std::int16_t count) {
    ByteReader& in = scan.in;
    std::int64_t end = window_end(in);
    advance_line_start(scan, at);
    std::int64_t start = scan.line_start + (at - scan.line_start) / PIECE * PIECE;
    std::int64_t finish = piece_end(in, start, end);
    // A NUL before the candidate, or a piece that ends between its two '@'
    // bytes, leaves the whole piece without a marker.
    scan.search = finish;
    KeywordEntry& entry = keyword_table[count];
    if (!extract_keyword(byte_at(in, start), static_cast<std::size_t>(finish - start), entry.keyword)) return false;
    std::int64_t position = finish;
    if (finish < end && *byte_at(in, finish) == '\'') position = piece_end(in, finish, end);
    entry.position = position;
    return true;
}

} // namespace

bool extract_keyword(const unsigned char* piece, std::size_t length, char keyword[MAX_KEYWORD_LEN + 1]) {
    std::size_t i = 0;
    for (;;) {
        if (i >= length || piece[i] == '\0') return false;
        if (piece[i] != '@') {
            ++i;
            continue;
        }
        if (i + 1 >= length || piece[i + 1] == '\0') return false;
        if (piece[i + 1] == '@') break;
        i += 2;
    }
    std::size_t from = i + 2;
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(MAX_KEYWORD_LEN) && from + n < length) {
        unsigned char byte = piece[from + n];
        if (byte == '\r' || byte == '\n' || byte == '\0') break;
        keyword[n++] = static_cast<char>(byte);
    }
    keyword[n] = '\0';
    return true;
}

void show_progress(int entry_number) {
    const KeywordEntry& entry = keyword_table[entry_number];
    text_put_string(console, "                                             \r");
    text_put_string(console, "Keyword=> ");
    text_put_untrusted(console, entry.keyword, std::strlen(entry.keyword));
    text_put_string(console, ", Position=> ");
    text_put_decimal(console, entry.position);
    text_put_string(console, ", Keyword # ");
    text_put_decimal(console, entry_number);
    text_put_byte(console, '\r');
    text_flush_if_interactive(console);
}

std::int16_t scan_message_file(ByteReader& input_stream) {
    Scan scan{input_stream};
    scan.search = scan.line_start = scan.line_known = input_stream.base;
    std::int16_t count = 0;
    for (;;) {
        std::int64_t end = window_end(input_stream);
        std::int64_t limit = input_stream.at_end ? end : end - LOOKAHEAD;
        if (scan.search >= limit) {
            if (input_stream.at_end || input_stream.error != 0) return count;
            refill(scan);
            continue;
        }
        const void* hit =
            std::memchr(byte_at(input_stream, scan.search), '@', static_cast<std::size_t>(limit - scan.search));
        if (hit == nullptr) {
            scan.search = limit;
            continue;
        }
        std::int64_t at = offset_of(input_stream, hit);
        if (at + 1 >= end || *byte_at(input_stream, at + 1) != '@') {
            scan.search = at + 1;
            continue;
        }
        if (!take_candidate(scan, at, count)) continue;
        show_progress(count);
        if (++count == MAX_KEYWORDS) {
            text_put_string(console, LIMIT_MESSAGE);
            return count;
        }
    }
}
