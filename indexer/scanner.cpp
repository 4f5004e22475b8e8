#include "scanner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/byte_count.h"
#include "platform/json_lines.h"
#include "platform/printer.h"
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

constexpr unsigned char DOS_END_OF_FILE = 0x1A;

constexpr char LIMIT_MESSAGE[] = "\n\r* * * Maximum of 200 keywords have been indexed. * * *\n\r";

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

// Counts the LF bytes before `offset` that are not counted yet, so that
// every byte is counted once, before the window drops it.
void count_lines_to(Scan& scan, std::int64_t offset) {
    Inspection& ins = *scan.inspection;
    if (offset <= ins.lines_counted_to) return;
    std::size_t n = static_cast<std::size_t>(offset - ins.lines_counted_to);
    ins.line_number += count_byte(byte_at(scan.in, ins.lines_counted_to), n, '\n');
    ins.lines_counted_to = offset;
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
    if (scan.inspection != nullptr) count_lines_to(scan, keep);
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
    // The 45 blanks are fewer than a progress line's columns: on a
    // terminal the rest of the line is cleared as well (ECMA-48 EL), so
    // that no tail of a longer line stays behind.
    if (console.interactive) text_put_string(console, "\x1b[K");
    text_put_string(console, "Keyword=> ");
    text_put_untrusted(console, entry.keyword, std::strlen(entry.keyword));
    text_put_string(console, ", Position=> ");
    text_put_decimal(console, entry.position);
    text_put_string(console, ", Keyword # ");
    text_put_decimal(console, entry_number);
    text_put_byte(console, '\r');
    text_flush_if_interactive(console);
}

namespace {

// Past the limit: the keyword of the next keyword line, if there is one.
void find_past_limit(Scan& scan, ScanReport& report) {
    std::int64_t at = 0;
    while (next_candidate(scan, at)) {
        Piece piece = piece_around(scan, at);
        scan.search = piece.finish;
        if (extract_keyword(byte_at(scan.in, piece.start), static_cast<std::size_t>(piece.finish - piece.start),
                            report.first_past_limit)) {
            report.past_limit = true;
            return;
        }
    }
}

} // namespace

std::int16_t scan_message_file(ByteReader& input_stream, ScanReport* report) {
    bool quiet = report != nullptr && report->quiet;
    Scan scan{input_stream};
    scan.search = scan.line_start = scan.line_known = input_stream.base;
    std::int16_t count = 0;
    std::int64_t at = 0;
    while (next_candidate(scan, at)) {
        Piece piece = piece_around(scan, at);
        // Only the first marker of a piece counts: the search resumes at
        // the next piece either way.
        scan.search = piece.finish;
        if (!take_keyword(scan, piece, keyword_table[count])) continue;
        if (!quiet) show_progress(count);
        if (++count == MAX_KEYWORDS) {
            if (!quiet) text_put_string(console, LIMIT_MESSAGE);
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
    if (input_stream.error != 0) return;
    std::int64_t end = window_end(input_stream);
    if (end > scan.emitted && *byte_at(input_stream, end - 1) == DOS_END_OF_FILE) --end;
    emit_text(scan, end);
}

namespace {

bool shown(const Inspection& ins) { return ins.max_warnings == 0 || ins.warnings <= ins.max_warnings; }

// Counts a warning and, while they are shown, begins its line.
bool begin_warning(Inspection& ins, Place place) {
    ++ins.warnings;
    if (!shown(ins)) return false;
    TextStream& out = *ins.out;
    put_escaped(out, ins.message_name, std::strlen(ins.message_name));
    text_put_byte(out, ':');
    text_put_decimal(out, place.line);
    text_put_byte(out, ':');
    text_put_decimal(out, place.column);
    text_put_string(out, ": warning: ");
    return true;
}

// A warning as a JSON object: where it is, and what, with the keyword it
// names (its own bytes) when there is one.
void warn_json(Inspection& ins, Place place, const char* keyword, const std::string& message) {
    ++ins.warnings;
    JsonLine line;
    json_begin(line, *ins.out);
    json_string(line, "file", ins.message_name);
    json_number(line, "line", place.line);
    json_number(line, "column", place.column);
    json_number(line, "offset", place.offset);
    json_string(line, "severity", "warning");
    if (keyword != nullptr) json_string(line, "keyword", keyword);
    json_bytes(line, "message", message.data(), message.size());
    json_end(line);
}

void warn(Inspection& ins, Place place, const char* what) {
    if (ins.json) {
        warn_json(ins, place, nullptr, what);
        return;
    }
    if (!begin_warning(ins, place)) return;
    text_put_string(*ins.out, what);
    text_put_byte(*ins.out, '\n');
}

// A warning that quotes a keyword: BEFORE "KEYWORD" AFTER, and a line
// number after that when `other_line` is not 0.
void warn_keyword(Inspection& ins, Place place, const char* before, const char* keyword, const char* after,
                  std::int64_t other_line = 0) {
    if (ins.json) {
        std::string message = std::string(before) + '"' + keyword + '"' + after;
        if (other_line != 0) message += std::to_string(other_line);
        warn_json(ins, place, keyword, message);
        return;
    }
    if (!begin_warning(ins, place)) return;
    TextStream& out = *ins.out;
    text_put_string(out, before);
    text_put_byte(out, '"');
    put_escaped(out, keyword, std::strlen(keyword));
    text_put_byte(out, '"');
    text_put_string(out, after);
    if (other_line != 0) text_put_decimal(out, other_line);
    text_put_byte(out, '\n');
}

// One warning for all the keyword lines past the 200th.
void warn_past_limit(Inspection& ins) {
    if (ins.past_limit == 0) return;
    std::string after = " is not indexed";
    if (ins.past_limit > 1)
        after = " and the " + std::to_string(ins.past_limit - 1) + " after it are not indexed: an index holds 200";
    warn_keyword(ins, ins.past_limit_place,
                 ins.past_limit > 1 ? "keyword lines past the 200th: " : "keyword line past the 200th: ",
                 ins.past_limit_keyword, after.c_str());
}

// The line that ends the warnings when some were only counted.
void say_warnings_not_shown(Inspection& ins) {
    if (ins.json || shown(ins)) return;
    TextStream& out = *ins.out;
    put_escaped(out, ins.message_name, std::strlen(ins.message_name));
    text_put_string(out, ": ");
    text_put_decimal(out, ins.warnings - ins.max_warnings);
    text_put_string(out, " more warnings not shown (--max-warnings=0 shows all)\n");
}

// How many bytes the keyword would have without the 10-byte cut.
std::int64_t keyword_run(const ByteReader& in, std::int64_t from, std::int64_t finish) {
    std::int64_t at = from;
    while (at < finish) {
        unsigned char byte = *byte_at(in, at);
        if (byte == '\r' || byte == '\n' || byte == '\0') break;
        ++at;
    }
    return at - from;
}

// A piece of 255 bytes that ends without an LF, with more of the file
// after it: the line goes on past the position.
bool line_goes_on(const ByteReader& in, std::int64_t start, std::int64_t finish) {
    return finish - start == PIECE && *byte_at(in, finish - 1) != '\n' && finish < window_end(in);
}

// The first entry that holds `keyword`; an entry number not yet taken,
// `count`, is recorded as its first.
int first_entry_with(Inspection& ins, const char* keyword, int count) {
    constexpr std::size_t SLOTS = sizeof ins.first_entry / sizeof ins.first_entry[0];
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (const char* c = keyword; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619U;
    for (std::size_t slot = hash % SLOTS;; slot = (slot + 1) % SLOTS) {
        int held = ins.first_entry[slot] - 1;
        if (held < 0) {
            ins.first_entry[slot] = static_cast<std::int16_t>(count + 1);
            return count;
        }
        if (std::strcmp(keyword_table[held].keyword, keyword) == 0) return held;
    }
}

// A marker where a person may not have meant one: in the title line of
// the keyword before, or glued to the text before it on its line.
void check_marker_place(const Scan& scan, const Piece& piece, std::int64_t at, std::int16_t count, Place place) {
    Inspection& ins = *scan.inspection;
    const KeywordEntry& entry = keyword_table[count];
    if (piece.start == ins.title_start && ins.title_owner >= 0) {
        const KeywordEntry& owner = keyword_table[ins.title_owner];
        bool shared = owner.position == entry.position;
        warn_keyword(ins, place, "marker in the title line of ", owner.keyword,
                     shared ? ": the two keywords share one text" : ": its keyword opens a topic of its own");
        return;
    }
    bool text_before = false;
    for (std::int64_t i = piece.start; i < at && !text_before; ++i) {
        unsigned char byte = *byte_at(scan.in, i);
        text_before = byte != ' ' && byte != '\t';
    }
    if (text_before) warn_keyword(ins, place, "keyword made by a marker inside text: ", entry.keyword, "");
}

void check_keyword(Scan& scan, const Piece& piece, std::int64_t at, std::int16_t count, Place place) {
    Inspection& ins = *scan.inspection;
    const ByteReader& in = scan.in;
    const KeywordEntry& entry = keyword_table[count];
    if (entry.keyword[0] == '\0') warn(ins, place, "empty keyword");
    if (std::strstr(entry.keyword, "@@") != nullptr)
        warn_keyword(ins, place, "keyword ", entry.keyword, " holds a marker, which opens no topic of its own");
    if (keyword_run(in, at + 2, piece.finish) > MAX_KEYWORD_LEN)
        warn_keyword(ins, place, "keyword longer than 10 bytes: kept as ", entry.keyword, "");
    int first = first_entry_with(ins, entry.keyword, count);
    if (first != count) {
        warn_keyword(ins, place, "duplicate keyword ", entry.keyword, ": a lookup finds the one on line ",
                     ins.keyword_line[first]);
    }
    if (line_goes_on(in, piece.start, piece.finish))
        warn(ins, place, "keyword line longer than 255 bytes: the position falls inside it");
    check_marker_place(scan, piece, at, count, place);
    if (entry.position != piece.finish && line_goes_on(in, piece.finish, entry.position)) {
        // The title line begins a line of its own, or goes on the keyword's.
        Place title = *byte_at(in, piece.finish - 1) == '\n'
                          ? Place{place.line + 1, 1, piece.finish}
                          : Place{place.line, piece.finish - at + place.column, piece.finish};
        warn(ins, title, "title line longer than 255 bytes: the position falls inside it");
    }
}

// Handles one candidate; returns true when it is a keyword line that the
// index holds.
bool inspect_candidate(Scan& scan, std::int64_t at, std::int16_t count) {
    Inspection& ins = *scan.inspection;
    count_lines_to(scan, at);
    Piece piece = piece_around(scan, at);
    Place place{ins.line_number, at - scan.line_start + 1, at};
    scan.search = at + 2;
    if (piece.start == ins.piece_done) {
        // A pair across the piece's end: its second '@' may open the next
        // piece's marker.
        if (at + 1 >= piece.finish) scan.search = at + 1;
        // A pair inside the kept keyword is part of it, and was warned of
        // with it; the others are warned of once a piece.
        bool in_keyword = !ins.piece_hidden && at + 1 < ins.keyword_end;
        if (in_keyword || ins.marker_warned == piece.start) return false;
        ins.marker_warned = piece.start;
        warn(ins, place,
             ins.piece_hidden ? "marker not seen: a NUL byte comes before it in its piece"
                              : "marker not seen: an earlier marker in the same piece was taken");
        return false;
    }
    if (at + 1 >= piece.finish) {
        warn(ins, place, "marker not seen: split by the 255-byte piece boundary");
        scan.search = at + 1; // its second '@' may open a marker of the next piece
        return false;
    }
    ins.piece_done = piece.start;
    ins.piece_hidden =
        std::memchr(byte_at(scan.in, piece.start), '\0', static_cast<std::size_t>(at - piece.start)) != nullptr;
    if (ins.piece_hidden) {
        ins.marker_warned = piece.start;
        warn(ins, place, "marker not seen: a NUL byte comes before it in its piece");
        return false;
    }
    if (ins.topic_position == piece.start) warn(ins, ins.topic_place, "keyword line with no text after it");
    ins.topic_position = -1;
    KeywordEntry past_the_limit{};
    KeywordEntry& entry = count < MAX_KEYWORDS ? keyword_table[count] : past_the_limit;
    take_keyword(scan, piece, entry);
    ins.keyword_end = at + 2 + static_cast<std::int64_t>(std::strlen(entry.keyword));
    if (count >= MAX_KEYWORDS) {
        // Told once, at the end, with how many there were.
        if (ins.past_limit++ == 0) {
            ins.past_limit_place = place;
            std::memcpy(ins.past_limit_keyword, entry.keyword, sizeof entry.keyword);
        }
        return false;
    }
    check_keyword(scan, piece, at, count, place);
    // The apostrophe piece that this keyword's position passes over.
    ins.title_start = entry.position != piece.finish ? piece.finish : -1;
    ins.title_owner = count;
    ins.keyword_line[count] = place.line;
    ins.keyword_column[count] = place.column;
    ins.keyword_offset[count] = place.offset;
    ins.topic_position = entry.position;
    ins.topic_place = place;
    return true;
}

} // namespace

std::int16_t inspect_message_file(ByteReader& input_stream, Inspection& inspection) {
    Scan scan{input_stream};
    scan.search = scan.line_start = scan.line_known = input_stream.base;
    scan.inspection = &inspection;
    inspection.lines_counted_to = input_stream.base;
    std::int16_t count = 0;
    std::int64_t at = 0;
    while (next_candidate(scan, at))
        if (inspect_candidate(scan, at, count)) ++count;
    if (input_stream.at_end && inspection.topic_position == window_end(input_stream))
        warn(inspection, inspection.topic_place, "keyword line with no text after it");
    warn_past_limit(inspection);
    say_warnings_not_shown(inspection);
    return count;
}

void put_escaped(TextStream& out, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text_put_byte(out, byte);
            continue;
        }
        text_put_string(out, "\\x");
        text_put_byte(out, static_cast<unsigned char>("0123456789ABCDEF"[byte >> 4]));
        text_put_byte(out, static_cast<unsigned char>("0123456789ABCDEF"[byte & 15]));
    }
}
