/*
 * Finds the keyword lines of a message file in one forward pass, either filling a table of at most
 * MAX_KEYWORDS entries or handing lines and text to callbacks. Both ways run the same loop:
 * next_candidate offers a place, piece_around bounds the piece holding it, and that piece is then
 * searched for its keyword. Each round moves scan.search to the piece's end before the next
 * candidate is asked for.
 */
#include "libkwndx/scanner.h"

#include <algorithm>
#include <cstring>

#include "libkwndx/scan_window.h"

namespace {

constexpr unsigned char DOS_END_OF_FILE = 0x1A;

} // namespace

using namespace scan_window;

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
        // This '@' stands alone, so neither it nor the byte after it can begin a marker: in
        // "a@b@@KEY" i goes from 1 to 3 and finds the pair there.
        i += 2;
    }
    std::size_t from = i + 2;
    std::size_t n = 0;
    // An empty keyword is allowed: a marker at the very end of the piece leaves n at 0 and still
    // returns true.
    while (n < static_cast<std::size_t>(MAX_KEYWORD_LEN) && from + n < length) {
        unsigned char byte = piece[from + n];
        if (byte == '\r' || byte == '\n' || byte == '\0') break;
        keyword[n++] = static_cast<char>(byte);
    }
    keyword[n] = '\0';
    return true;
}

namespace {

// Past the limit: the keyword of the next keyword line, if there is one.
void find_past_limit(Scan& scan, ScanReport& report) {
    std::int64_t at = 0;
    while (next_candidate(scan, at)) {
        Piece piece = piece_around(scan, at);
        scan.search = piece.finish;
        // extract_keyword writes nothing before it finds a marker, so a failed candidate leaves
        // first_past_limit as it was.
        if (extract_keyword(byte_at(scan.in, piece.start), static_cast<std::size_t>(piece.finish - piece.start),
                            report.first_past_limit)) {
            report.past_limit = true;
            return;
        }
    }
}

} // namespace

std::int16_t scan_message_file(ByteReader& input_stream, KeywordEntry table[MAX_KEYWORDS], ScanReport* report) {
    Scan scan{input_stream};
    scan.search = scan.line_start = scan.line_known = input_stream.base;
    std::int16_t count = 0;
    std::int64_t at = 0;
    while (next_candidate(scan, at)) {
        Piece piece = piece_around(scan, at);
        // Only the first marker of a piece counts: the search resumes at
        // the next piece either way.
        scan.search = piece.finish;
        if (!take_keyword(scan, piece, table[count])) continue;
        // The entry is offered before count includes it: stopping at entry number 3 returns 3,
        // though table[3] is already filled.
        if (report != nullptr && report->found != nullptr && !report->found(table[count], count, report->context)) {
            report->stopped = true;
            return count;
        }
        if (++count == MAX_KEYWORDS) {
            if (report != nullptr) find_past_limit(scan, *report);
            return count;
        }
    }
    return count;
}

void walk_keyword_lines(ByteReader& input_stream, KeywordLineSink lines, TextSink text, void* context) {
    Scan scan{input_stream};
    scan.search = scan.line_start = scan.line_known = scan.emitted = input_stream.base;
    scan.text = text;
    scan.text_context = context;
    std::int64_t at = 0;
    while (next_candidate(scan, at)) {
        Piece piece = piece_around(scan, at);
        scan.search = piece.finish;
        KeywordEntry entry{};
        if (!take_keyword(scan, piece, entry)) continue;
        KeywordLine line{piece.start, piece.finish, entry.position, {}, -1, nullptr, 0};
        std::memcpy(line.keyword, entry.keyword, sizeof line.keyword);
        // The window still holds the apostrophe piece that the position
        // passed over, if any: [piece.finish, entry.position).
        if (entry.position != piece.finish) {
            // For "'Copy" with CR LF at offset 100, position is 107: from is 101, to drops to 105
            // and the length is 4.
            std::int64_t from = piece.finish + 1;
            std::int64_t to = entry.position;
            if (to > from && *byte_at(scan.in, to - 1) == '\n') --to;
            if (to > from && *byte_at(scan.in, to - 1) == '\r') --to;
            line.title_start = piece.finish;
            line.title = byte_at(scan.in, from);
            line.title_length = to > from ? static_cast<std::size_t>(to - from) : 0;
        }
        emit_text(scan, piece.start);
        if (!lines(line, context)) return;
    }
    // After an error the window's end need not be the file's, so a 1Ah there could be ordinary
    // text.
    if (input_stream.error != 0) return;
    std::int64_t end = window_end(input_stream);
    if (end > scan.emitted && *byte_at(input_stream, end - 1) == DOS_END_OF_FILE) --end;
    emit_text(scan, end);
}
