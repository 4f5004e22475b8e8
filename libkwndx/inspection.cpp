#include "libkwndx/inspection.h"

#include <cstring>
#include <string>

#include "libkwndx/scan_window.h"

using namespace scan_window;

namespace {

// Hands one warning on: where it is, the keyword it names (its own bytes)
// when there is one, and its words.
void warn_with(Inspection& ins, const char* kind, Place place, const char* keyword, const std::string& words) {
    ++ins.warnings;
    if (place.line == 0) place.line = line_at(ins, place.offset);
    if (ins.sink != nullptr) ins.sink(place, kind, keyword, words, ins.sink_context);
}

void warn(Inspection& ins, const char* kind, Place place, const char* what) {
    warn_with(ins, kind, place, nullptr, what);
}

// A warning that quotes a keyword: BEFORE "KEYWORD" AFTER, and a line
// number after that when `other_line` is not 0.
void warn_keyword(Inspection& ins, const char* kind, Place place, const char* before, const char* keyword,
                  const char* after, std::int64_t other_line = 0) {
    std::string words = std::string(before) + '"' + keyword + '"' + after;
    if (other_line != 0) words += std::to_string(other_line);
    warn_with(ins, kind, place, keyword, words);
}

// One warning for all the keyword lines past the 200th.
void warn_past_limit(Inspection& ins) {
    if (ins.past_limit == 0) return;
    std::string after = " is not indexed";
    if (ins.past_limit > 1)
        after = " and the " + std::to_string(ins.past_limit - 1) + " after it are not indexed: an index holds 200";
    warn_keyword(ins, "past-limit", ins.past_limit_place,
                 ins.past_limit > 1 ? "keyword lines past the 200th: " : "keyword line past the 200th: ",
                 ins.past_limit_keyword, after.c_str());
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

unsigned char folded(unsigned char byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; }

bool same_folded(const char* a, const char* b) {
    for (; *a != '\0' && folded(static_cast<unsigned char>(*a)) == folded(static_cast<unsigned char>(*b)); ++a, ++b) {
    }
    return *a == *b;
}

// The first entry that holds `keyword` in `table` (by its bytes, or with
// `fold` by its bytes with letters folded); an entry number not yet taken,
// `count`, is recorded as its first.
int first_entry_in(std::int16_t* table, std::size_t slots, const Inspection& ins, const char* keyword, int count,
                   bool fold) {
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (const char* c = keyword; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        hash = (hash ^ (fold ? folded(byte) : byte)) * 16777619U;
    }
    for (std::size_t slot = hash % slots;; slot = (slot + 1) % slots) {
        int held = table[slot] - 1;
        if (held < 0) {
            table[slot] = static_cast<std::int16_t>(count + 1);
            return count;
        }
        const char* other = ins.entries[held].keyword;
        if (fold ? same_folded(other, keyword) : std::strcmp(other, keyword) == 0) return held;
    }
}

int first_entry_with(Inspection& ins, const char* keyword, int count) {
    return first_entry_in(ins.first_entry, sizeof ins.first_entry / sizeof ins.first_entry[0], ins, keyword, count,
                          false);
}

int first_entry_folded(Inspection& ins, const char* keyword, int count) {
    return first_entry_in(ins.first_folded, sizeof ins.first_folded / sizeof ins.first_folded[0], ins, keyword, count,
                          true);
}

bool blank(char byte) { return byte == ' ' || byte == '\t'; }

// A control byte inside the keyword; a blank at either end is told apart.
bool holds_control_byte(const char* keyword) {
    std::size_t length = std::strlen(keyword);
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(keyword[i]);
        bool at_an_end = i == 0 || i + 1 == length;
        if ((byte < 0x20 || byte == 0x7F) && !(at_an_end && blank(keyword[i]))) return true;
    }
    return false;
}

// What a viewer that looks the keyword up as it is written cannot find,
// or cannot tell apart from another.
void check_keyword_bytes(Inspection& ins, Place place, int count) {
    const char* keyword = ins.entries[count].keyword;
    std::size_t length = std::strlen(keyword);
    if (length > 0 && blank(keyword[0])) {
        warn_keyword(ins, "blank-keyword", place, "keyword ", keyword,
                     " begins with a blank, which a lookup must give too");
    }
    if (length > 0 && blank(keyword[length - 1])) {
        warn_keyword(ins, "blank-keyword", place, "keyword ", keyword,
                     " ends with a blank, which a lookup must give too");
    }
    if (holds_control_byte(keyword)) {
        warn_keyword(ins, "control-keyword", place, "keyword ", keyword,
                     " holds a control byte, which a lookup must give too");
    }
    int first = first_entry_folded(ins, keyword, count);
    if (first != count && std::strcmp(ins.entries[first].keyword, keyword) != 0) {
        std::string after = "\" on line " + std::to_string(keyword_line_of(ins, first)) +
                            " only in case: a lookup that ignores case cannot tell them apart";
        warn_keyword(ins, "case-keyword", place, "keyword ", keyword,
                     (" differs from \"" + std::string(ins.entries[first].keyword) + after).c_str());
    }
}

// A marker where a person may not have meant one: in the title line of
// the keyword before, or glued to the text before it on its line.
void check_marker_place(const Scan& scan, const Piece& piece, std::int64_t at, std::int16_t count, Place place) {
    Inspection& ins = *scan.inspection;
    const KeywordEntry& entry = ins.entries[count];
    if (piece.start == ins.title_start && ins.title_owner >= 0) {
        const KeywordEntry& owner = ins.entries[ins.title_owner];
        bool shared = owner.position == entry.position;
        warn_keyword(ins, "title-marker", place, "marker in the title line of ", owner.keyword,
                     shared ? ": the two keywords share one text" : ": its keyword opens a topic of its own");
        return;
    }
    bool text_before = false;
    for (std::int64_t i = piece.start; i < at && !text_before; ++i) {
        unsigned char byte = *byte_at(scan.in, i);
        text_before = byte != ' ' && byte != '\t';
    }
    if (text_before)
        warn_keyword(ins, "text-marker", place, "keyword made by a marker inside text: ", entry.keyword, "");
}

void check_keyword(Scan& scan, const Piece& piece, std::int64_t at, std::int16_t count, Place place) {
    Inspection& ins = *scan.inspection;
    const ByteReader& in = scan.in;
    const KeywordEntry& entry = ins.entries[count];
    if (entry.keyword[0] == '\0') warn(ins, "empty-keyword", place, "empty keyword");
    if (std::strstr(entry.keyword, "@@") != nullptr) {
        warn_keyword(ins, "marker-keyword", place, "keyword ", entry.keyword,
                     " holds a marker, which opens no topic of its own");
    }
    if (keyword_run(in, at + 2, piece.finish) > MAX_KEYWORD_LEN)
        warn_keyword(ins, "cut-keyword", place, "keyword longer than 10 bytes: kept as ", entry.keyword, "");
    check_keyword_bytes(ins, place, count);
    int first = first_entry_with(ins, entry.keyword, count);
    if (first != count) {
        warn_keyword(ins, "duplicate-keyword", place, "duplicate keyword ", entry.keyword,
                     ": a lookup finds the one on line ", keyword_line_of(ins, first));
    }
    if (line_goes_on(in, piece.start, piece.finish))
        warn(ins, "long-keyword-line", place, "keyword line longer than 255 bytes: the position falls inside it");
    check_marker_place(scan, piece, at, count, place);
    if (entry.position != piece.finish && line_goes_on(in, piece.finish, entry.position)) {
        // The title line begins a line of its own, or goes on the keyword's.
        Place title = *byte_at(in, piece.finish - 1) == '\n' ? Place{0, 1, piece.finish}
                                                             : Place{0, piece.finish - at + place.column, piece.finish};
        warn(ins, "long-title-line", title, "title line longer than 255 bytes: the position falls inside it");
    }
}

// Handles one candidate; returns true when it is a keyword line that the
// index holds.
bool inspect_candidate(Scan& scan, std::int64_t at, std::int16_t count) {
    Inspection& ins = *scan.inspection;
    Piece piece = piece_around(scan, at);
    // Its line is counted only if a warning needs it.
    Place place{0, at - scan.line_start + 1, at};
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
        warn(ins, "unseen-marker", place,
             ins.piece_hidden ? "marker not seen: a NUL byte comes before it in its piece"
                              : "marker not seen: an earlier marker in the same piece was taken");
        return false;
    }
    if (at + 1 >= piece.finish) {
        warn(ins, "unseen-marker", place, "marker not seen: split by the 255-byte piece boundary");
        scan.search = at + 1; // its second '@' may open a marker of the next piece
        return false;
    }
    ins.piece_done = piece.start;
    ins.piece_hidden =
        std::memchr(byte_at(scan.in, piece.start), '\0', static_cast<std::size_t>(at - piece.start)) != nullptr;
    if (ins.piece_hidden) {
        ins.marker_warned = piece.start;
        warn(ins, "unseen-marker", place, "marker not seen: a NUL byte comes before it in its piece");
        return false;
    }
    if (ins.topic_position == piece.start)
        warn(ins, "empty-topic", ins.topic_place, "keyword line with no text after it");
    ins.topic_position = -1;
    KeywordEntry past_the_limit{};
    KeywordEntry& entry = count < MAX_KEYWORDS ? ins.entries[count] : past_the_limit;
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
    inspection.lines_counted_to = inspection.lines_start = input_stream.base;
    inspection.reader = &input_stream;
    inspection.lines_read_again = lines_can_be_read_again(input_stream);
    std::int16_t count = 0;
    std::int64_t at = 0;
    while (next_candidate(scan, at))
        if (inspect_candidate(scan, at, count)) ++count;
    if (input_stream.at_end && inspection.topic_position == window_end(input_stream))
        warn(inspection, "empty-topic", inspection.topic_place, "keyword line with no text after it");
    warn_past_limit(inspection);
    return count;
}
