// A topic's lines, found as the view moves through it. The library reads
// the text in windows: a topic of any size opens at once, and no more of
// it than the screen needs is ever in memory. A line is named by where it
// begins in the topic's bytes, so that its last screen is found from the
// end the index tells, reading backward, before any line is counted; the
// lines are counted only for a move to a line by its number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <kwndx.h>

// A line ends after its LF; one longer than this is shown as several, so
// that any line is read in one small piece.
constexpr std::int64_t LONGEST_LINE = 4096;
// Lines counted are remembered by where every LINES_PER_MARK-th begins.
constexpr std::int64_t LINES_PER_MARK = 64;
constexpr std::size_t BLOCKS_KEPT = 4;

// Raw bytes of the topic held from one read to the next: [from, from + got).
struct RawWindow {
    std::vector<unsigned char> bytes;
    std::int64_t from = 0;
    std::int64_t got = 0;
    bool at_end = false; // they reach the topic's end
};

struct TopicLines {
    kwndx_text* raw = nullptr;   // the file's own bytes, to find where lines begin
    kwndx_text* shown = nullptr; // the same bytes as the screen shows them
    std::int64_t length = -1;    // of the topic, in the file's bytes, once known (-1 before)
    std::int64_t told = -1;      // ... as the index tells it, once asked (-1: it cannot tell)
    bool told_asked = false;
    RawWindow window; // where lines are found, forward and back
    // The pieces of the last long line cut into several: where it begins,
    // and where each piece found so far begins.
    std::int64_t long_line = -1;
    std::vector<std::int64_t> pieces;
    // The lines counted, for a move to a line by its number.
    std::vector<std::int64_t> marks;
    std::int64_t scanned = 0; // the topic's bytes whose lines are counted
    std::int64_t found = 0;   // how many lines begin before `scanned`
    bool complete = false;    // every line is counted: `found` is their count
    // The blocks of lines last read again: where each line begins, then
    // where the last one ends.
    std::int64_t blocks[BLOCKS_KEPT] = {-1, -1, -1, -1};
    std::array<std::vector<std::int64_t>, BLOCKS_KEPT> block_starts;
    std::size_t next_slot = 0;
    bool check_utf8 = false;          // no set given: the bytes should be UTF-8
    bool not_utf8 = false;            // ... and some line read is not
    int error = KWNDX_OK;             // the first failure of the library's reading
    std::vector<unsigned char> chunk; // the bytes read to count lines
};

// Opens the text of `entry`, for the screen in the handle's set.
// `check_utf8`: no set is given, and the lines read should be UTF-8. A
// code of the library.
int topic_lines_open(TopicLines& lines, kwndx_help* help, int entry, bool check_utf8);
void topic_lines_close(TopicLines& lines);

// The line that begins at `start` as the screen shows it (UTF-8, through
// the terminal filter, without its line end), and where the next begins.
// False at the topic's end, or where it cannot be read (`error` says why).
bool line_text(TopicLines& lines, std::int64_t start, std::string& text, std::int64_t& end);

// Where the line that holds byte `offset` of the topic begins: the last
// line for an offset past the end, -1 for an empty topic.
std::int64_t line_holding(TopicLines& lines, std::int64_t offset);

// Where line `number` (from 0) begins, counting the lines up to it; -1
// where the topic has fewer.
std::int64_t numbered_line(TopicLines& lines, std::int64_t number);

// Counts the rest of the lines: one pass over what is left. The number of
// lines, for a topic that the library could read.
std::int64_t count_all_lines(TopicLines& lines);

// The topic's length: found, else as the index tells it, else found by
// reading on to the end (-1 where that fails). `walk`: false for none of
// that reading (-1 then where neither is at hand).
std::int64_t topic_length(TopicLines& lines, bool walk = true);
