// The topic screen: a header, the topic's text wrapped (or chopped) at the
// window's width, and a status line; scrolling, the search in the topic,
// and the links to other topics.
#pragma once

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "kwndx-view/key_table.h"
#include "kwndx-view/screen_size.h"
#include "kwndx-view/topic_lines.h"
#include "kwndx-view/view_help.h"

// A place in the text: a line (where it begins in the topic's bytes), and
// a row of it as wrapped.
struct TextPlace {
    std::int64_t line = 0;
    int row = 0;
};

// A word of the text that names another topic.
struct Link {
    std::int64_t line = -1;
    std::uint32_t byte = 0; // in the line's text as shown
    std::uint32_t length = 0;
    int entry = -1;
};

// A link where it is drawn, for the mouse.
struct DrawnLink {
    int screen_row;
    int first_column;
    int last_column; // past its last
    Link link;
};

// A line's text with its rows, as last made, for the width it was made at.
struct CachedLine {
    std::int64_t line = -1;
    std::int64_t end = -1; // where the next line begins
    std::string text;
    std::vector<std::uint32_t> rows;
};

constexpr std::size_t LINES_CACHED = 128;

struct TopicView {
    const ViewHelp* help = nullptr;
    int entry = -1;
    TopicLines lines;
    std::int64_t start = 0; // the topic's place in the message file
    std::int64_t end = 0;
    TextPlace top;
    ScreenSize size; // the window's, as the viewer was last told it
    bool chop = false;
    int shift = 0;           // chopped: the columns scrolled past at the left
    std::int64_t count = -1; // the count typed for the next move, or none
    int width = 0;           // the rows in the cache were made for it
    CachedLine cache[LINES_CACHED];
    std::string search;                // the word found with / and n, highlighted
    std::vector<std::int64_t> matches; // where the lines that hold it begin, in the topic
    std::int64_t match_line = -1;      // the line of the match last shown
    Link selected;                     // the link Tab chose, or none
    std::vector<DrawnLink> drawn;      // the links as last drawn, for the mouse
};

// Opens entry `entry` at its start. A code of the library.
int open_topic(TopicView& view, const ViewHelp& help, int entry);
void close_topic(TopicView& view);

// Moves the view by `rows` (negative: up), no further than the text goes.
void scroll_topic(TopicView& view, std::int64_t rows);
// Shows the text's first rows, or its last (from the end the index tells,
// else the end found).
void topic_home(TopicView& view);
void topic_end(TopicView& view);
// Shows the line that begins at `line` first (as far as the end allows).
void show_line(TopicView& view, std::int64_t line);
// Shows the line that holds byte `offset` first, as at `place` where it
// is that line's start: a place kept from a file since changed.
void show_place_again(TopicView& view, TextPlace place);

// Finds `word` in the topic: the lines that hold it, through the library's
// search. A code of the library.
int search_topic(TopicView& view, const std::string& word);
// Shows the next line that holds the word after the first shown (or the
// one before it); false where there is none.
bool next_match(TopicView& view, bool forward, bool from_top);

// Selects the next link (or the one before), scrolling to it; false where
// there is none.
bool next_link(TopicView& view, bool forward);
// Whether the link is on the screen: its row among the view's.
bool is_link_shown(TopicView& view, const Link& link);
// The last line the view shows (part of it, maybe), or -1 for none.
std::int64_t last_line_shown(TopicView& view);
// The link drawn at that cell of the screen, or none.
Link link_at(const TopicView& view, int row, int column);

// The line that begins at `line`, with its rows for the view's width;
// null past the end.
const CachedLine* topic_line(TopicView& view, std::int64_t line);
// Where the view is, as the status line tells it: "Top", "End", "All",
// "empty" or a percentage.
std::string position_words(TopicView& view);

// The view's text was made for another width: made again.
void forget_rows(TopicView& view);

// The next match (or the one before), past the last to the first (or the
// first to the last), `note` saying it wrapped; false with `note` saying
// why where there is none: no word found, or none in the topic.
// `from_top`: a fresh search, from the screen's top line.
bool find_match(TopicView& view, bool forward, bool from_top, std::string& note);

// What the action of a key does to the view alone: the moves (with a count
// typed before them), the end, the links, the matches, sideways in chopped
// lines, chopping, a new size. `key` is the key itself, for a digit of a
// count. `note` gets what the status line must tell ("no link further
// on"). False for an action that is not the view's own: n with no word
// found, Left and Right with the lines wrapped, and the viewer's actions.
bool move_topic(TopicView& view, Action action, std::string& note, wint_t key = 0);
