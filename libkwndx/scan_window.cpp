#include "libkwndx/scan_window.h"

#include <algorithm>
#include <cstring>

namespace scan_window {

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

// Hands a walk's text sink the bytes up to `upto`.
void emit_text(Scan& scan, std::int64_t upto) {
    if (scan.text == nullptr || upto <= scan.emitted) return;
    scan.text(byte_at(scan.in, scan.emitted), static_cast<std::size_t>(upto - scan.emitted), scan.text_context);
    scan.emitted = upto;
}

// Moves the window on, keeping what a candidate at or after scan.search
// may still need to look back at: no keyword line begins before `keep`.
void refill(Scan& scan) {
    std::int64_t keep = std::max(scan.search - PIECE, scan.in.base);
    advance_line_start(scan, keep);
    // Lines that cannot be read again are counted before the bytes go.
    if (scan.inspection != nullptr && !scan.inspection->lines_read_again) line_at(*scan.inspection, keep);
    emit_text(scan, keep);
    byte_reader_refill(scan.in, static_cast<std::size_t>(keep - scan.in.base));
}

// The end of the piece that begins at `start`: after its first LF, at 255
// bytes or at `end`, the end of what can be read.
std::int64_t piece_end(const ByteReader& in, std::int64_t start, std::int64_t end) {
    std::int64_t limit = std::min(start + PIECE, end);
    const void* lf = std::memchr(byte_at(in, start), '\n', static_cast<std::size_t>(limit - start));
    return lf != nullptr ? offset_of(in, lf) + 1 : limit;
}

// Finds the next "@@" in the bytes, refilling the window as it goes; false
// at the end of the file or on a read error. Only the candidate's first
// '@' need lie before the window's lookahead.
bool next_candidate(Scan& scan, std::int64_t& at) {
    ByteReader& in = scan.in;
    for (;;) {
        std::int64_t end = window_end(in);
        std::int64_t limit = in.at_end ? end : end - LOOKAHEAD;
        if (scan.search >= limit) {
            if (in.at_end || in.error != 0) return false;
            refill(scan);
            continue;
        }
        const void* hit = std::memchr(byte_at(in, scan.search), '@', static_cast<std::size_t>(limit - scan.search));
        if (hit == nullptr) {
            scan.search = limit;
            continue;
        }
        at = offset_of(in, hit);
        if (at + 1 >= end || *byte_at(in, at + 1) != '@') {
            scan.search = at + 1;
            continue;
        }
        return true;
    }
}

// The piece that holds the candidate at `at`: pieces begin at a line's
// start and every 255 bytes after it.
Piece piece_around(Scan& scan, std::int64_t at) {
    advance_line_start(scan, at);
    std::int64_t start = scan.line_start + (at - scan.line_start) / PIECE * PIECE;
    return {start, piece_end(scan.in, start, window_end(scan.in))};
}

// Fills `entry` when the piece is a keyword line. A NUL before the
// candidate, or a piece that ends between its two '@' bytes, leaves the
// whole piece without a marker.
bool take_keyword(const Scan& scan, const Piece& piece, KeywordEntry& entry) {
    const ByteReader& in = scan.in;
    std::int64_t end = window_end(in);
    if (!extract_keyword(byte_at(in, piece.start), static_cast<std::size_t>(piece.finish - piece.start), entry.keyword))
        return false;
    std::int64_t position = piece.finish;
    if (piece.finish < end && *byte_at(in, piece.finish) == '\'') position = piece_end(in, piece.finish, end);
    entry.position = position;
    return true;
}

} // namespace scan_window
