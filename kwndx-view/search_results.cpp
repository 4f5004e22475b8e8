#include "kwndx-view/search_results.h"

#include <algorithm>

#include "kwndx-view/text_marks.h"
#include "platform/utf8.h"

namespace {

// Bytes of a long line read for its row.
constexpr std::int64_t SHOWN_BYTES = 1024;
// Bytes of a long line's row shown before its match.
constexpr std::size_t SHOWN_CONTEXT = 24;
// Where bytes of a line cut by the search are left out.
constexpr char CUT_MARK[] = "\xe2\x80\xa6"; // U+2026, an ellipsis

struct Gathering {
    SearchResults* results;
    std::int64_t topic_start[KWNDX_MAX_ENTRIES];
};

int take_line(const kwndx_search_match* match, void* context) {
    auto& gathering = *static_cast<Gathering*>(context);
    SearchResults& results = *gathering.results;
    // Lines of no topic (before the first keyword line) are not listed.
    if (match->entry < 0 || match->kind == KWNDX_LINE_PREFACE) return 0;
    ++results.lines;
    if (results.lines > MOST_LINES_LISTED) return 0;
    if (results.rows.empty() || results.rows.back().entry != match->entry) {
        ResultRow heading;
        heading.entry = match->entry;
        heading.heading = true;
        results.rows.push_back(heading);
        ++results.topics;
    }
    ResultRow row;
    row.entry = match->entry;
    row.kind = match->kind;
    row.line = match->line;
    row.offset = match->offset - gathering.topic_start[match->entry];
    row.length = static_cast<std::int64_t>(match->file_text_length); // in the file, whatever the set
    row.shown_from = match->text_offset - gathering.topic_start[match->entry];
    row.shown_length = row.length;
    row.cut = match->cut;
    results.rows.push_back(row);
    return 0;
}

// The row's line as the screen shows it, read through the library: the
// topic's text from the line's place, converted and filtered. A line the
// search cut (it is longer than the library hands on) is shown from a
// little before the match, in the middle of the part handed on, with a
// mark where bytes of the line are left out.
} // namespace

void make_shown(ResultRow& row, const ViewHelp& help, const std::string& word) {
    row.made = true;
    if (row.kind == KWNDX_LINE_TITLE) {
        row.shown = help.title[row.entry];
        return;
    }
    if (row.kind != KWNDX_LINE_TEXT || row.offset < 0) {
        row.shown = help.keyword[row.entry];
        return;
    }
    kwndx_text* text = nullptr;
    if (kwndx_text_open(help.help, row.entry, nullptr, KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL, &text) != KWNDX_OK) return;
    std::int64_t from = row.offset;
    std::int64_t to = row.offset + std::min(row.length, SHOWN_BYTES);
    if (row.cut != 0) {
        from = std::max(row.shown_from, row.shown_from + row.shown_length / 2 - SHOWN_BYTES / 2);
        to = std::min(row.shown_from + row.shown_length, from + SHOWN_BYTES);
    }
    char piece[4096];
    std::size_t got = 0;
    if (kwndx_text_seek(text, from, to) == KWNDX_OK && kwndx_text_read(text, piece, sizeof piece, &got) == KWNDX_OK)
        row.shown.assign(piece, got);
    kwndx_text_close(text);
    bool cut_before = (row.cut & KWNDX_CUT_BEFORE) != 0 || from > row.shown_from;
    if (row.cut != 0) {
        std::vector<TextMark> marks = words_found(row.shown, word);
        std::size_t lead = marks.empty() ? 0 : marks.front().byte;
        lead = lead > SHOWN_CONTEXT ? lead - SHOWN_CONTEXT : 0;
        // Between characters: the text is UTF-8 by now.
        while (lead < row.shown.size() && utf8_continues(static_cast<unsigned char>(row.shown[lead]))) ++lead;
        row.shown.erase(0, lead);
        cut_before = cut_before || lead > 0;
    }
    // Its indentation is the list's own.
    if (!cut_before) row.shown.erase(0, row.shown.find_first_not_of(" \t"));
    if (cut_before) row.shown.insert(0, CUT_MARK);
}

int search_all_topics(SearchResults& results, const ViewHelp& help, const std::string& word, int rows) {
    results = SearchResults{};
    results.word = word;
    Gathering gathering{&results, {}};
    for (int i = 0; i < help.count; ++i) {
        kwndx_entry entry{};
        kwndx_get_entry(help.help, i, &entry);
        gathering.topic_start[i] = entry.position;
    }
    int code = kwndx_search(help.help, word.data(), word.size(), take_line, &gathering);
    set_cursor_count(results.cursor, static_cast<int>(results.rows.size()), rows);
    // The first line found is chosen, under its heading.
    move_cursor(results.cursor, 1, rows);
    return code;
}

int result_at(const SearchResults& results, int row, int rows) {
    int index = results.cursor.first + row - 1;
    if (row < 1 || row > rows || index < 0 || index >= static_cast<int>(results.rows.size())) return -1;
    return index;
}
