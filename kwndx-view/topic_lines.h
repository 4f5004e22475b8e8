// A topic's lines, found as the view moves through it. The library reads
// the text in windows: a topic of any size opens at once, and no more of
// it than the screen needs is ever in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <kwndx.h>

// A line ends after its LF; one longer than this is shown as several, so
// that any line is read in one small piece.
constexpr std::int64_t LONGEST_LINE = 4096;
// Lines found are remembered by where every LINES_PER_MARK-th begins.
constexpr std::int64_t LINES_PER_MARK = 64;
constexpr std::size_t BLOCKS_KEPT = 4;

struct TopicLines {
    kwndx_text* raw = nullptr;   // the file's own bytes, to find where lines begin
    kwndx_text* shown = nullptr; // the same bytes as the screen shows them
    std::int64_t length = -1;    // of the topic, in the file's bytes, once known (-1 before)
    std::vector<std::int64_t> marks;
    std::int64_t scanned = 0; // the topic's bytes whose lines are found
    std::int64_t found = 0;   // how many lines begin before `scanned`
    bool complete = false;    // every line is found: `found` is their count
    // The blocks of lines last read again: where each line begins, then
    // where the last one ends.
    std::int64_t blocks[BLOCKS_KEPT] = {-1, -1, -1, -1};
    std::array<std::vector<std::int64_t>, BLOCKS_KEPT> block_starts;
    std::size_t next_slot = 0;
    bool check_utf8 = false; // no set given: the bytes should be UTF-8
    bool not_utf8 = false;   // ... and some line found is not
    int error = KWNDX_OK;    // the first failure of the library's reading
    // The bytes read to find lines, held from one read to the next.
    std::vector<unsigned char> chunk;
};

// Opens the text of `entry`, for the screen in the handle's set.
// `check_utf8`: no set is given, and the lines found should be UTF-8. A
// code of the library.
int topic_lines_open(TopicLines& lines, kwndx_help* help, int entry, bool check_utf8);
void topic_lines_close(TopicLines& lines);

// Finds lines until line `line` (from 0) is found or the topic ends:
// whether the topic has it.
bool topic_has_line(TopicLines& lines, std::int64_t line);

// Finds the rest of the lines: one pass over what is left. The number of
// lines, for a topic that the library could read.
std::int64_t count_all_lines(TopicLines& lines);

// Where line `line` begins and where it ends (after its LF), in the
// topic's bytes; false past the last.
bool line_range(TopicLines& lines, std::int64_t line, std::int64_t& start, std::int64_t& end);

// The line as the screen shows it: UTF-8, through the terminal filter,
// without its line end. False past the last line, or where it cannot be
// read (`error` says why).
bool line_text(TopicLines& lines, std::int64_t line, std::string& text);

// The line that holds byte `offset` of the topic, found where need be; the
// last line for an offset past the end.
std::int64_t line_at(TopicLines& lines, std::int64_t offset);
