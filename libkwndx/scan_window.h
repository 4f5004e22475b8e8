// The window of the message file that the scan, the walk and the
// inspection search, and how they find the pieces in it.
//
// The scan never walks the file piece by piece. Pieces only matter where a
// marker may be, so it searches the buffered bytes for "@@" with memchr and
// works out the piece around each candidate from the start of its line:
// pieces begin at a line's start and every 255 bytes after it.
//
// The reader's window must hold the whole piece around a candidate (up to
// 254 bytes before it) and, after it, the rest of that piece and the whole
// apostrophe piece that may follow: LOOKAHEAD bytes.
#pragma once

#include <cstdint>

#include "libkwndx/inspection.h"
#include "libkwndx/internal.h"
#include "libkwndx/scanner.h"

namespace scan_window {

constexpr std::int64_t PIECE = static_cast<std::int64_t>(PIECE_MAX);
constexpr std::int64_t LOOKAHEAD = 2 * PIECE + 2;

struct Scan {
    ByteReader& in;
    std::int64_t search = 0;     // where the search for the next candidate resumes
    std::int64_t line_start = 0; // start of the line holding line_known
    std::int64_t line_known = 0; // no LF in [line_start, line_known)
    Inspection* inspection = nullptr;
    TextSink text = nullptr; // a walk's bytes, up to `emitted` so far
    void* text_context = nullptr;
    std::int64_t emitted = 0;
};

// One piece of the message file: [start, finish).
struct Piece {
    std::int64_t start;
    std::int64_t finish;
};

const unsigned char* byte_at(const ByteReader& in, std::int64_t offset);
std::int64_t offset_of(const ByteReader& in, const void* byte);
std::int64_t window_end(const ByteReader& in);
void advance_line_start(Scan& scan, std::int64_t offset);
void emit_text(Scan& scan, std::int64_t upto);
void refill(Scan& scan);
std::int64_t piece_end(const ByteReader& in, std::int64_t start, std::int64_t end);
bool next_candidate(Scan& scan, std::int64_t& at);
Piece piece_around(Scan& scan, std::int64_t at);
bool take_keyword(const Scan& scan, const Piece& piece, KeywordEntry& entry);

} // namespace scan_window
