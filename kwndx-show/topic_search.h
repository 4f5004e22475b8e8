// Searching the help: the lines of titles and topic text that hold a word.
#pragma once

#include <cstdint>
#include <string>

#include "kwndx-show/help_list.h"
#include "platform/printer.h"

// Prints, in the message file's order and each once, every line of a title
// or of a topic's text that holds `word` (as bytes, ignoring ASCII case),
// as "NAME:LINE: KEYWORD: the line", LINE counted from 1 by LF bytes. A
// line belongs to the topic that a viewer shows it in: the one whose
// position is the nearest before it, up to the next keyword line; a title
// line to its keyword's entry; a keyword line to none. The keyword and the
// line go through `text`. The file is walked in a window of `window` bytes (0:
// a quarter of a MiB), and its lines read again from `message_fd`. Returns the number of lines printed, or -1 with
// errno set when the message file cannot be read.
std::int64_t search_help(TextStream& out, Printer& text, const std::string& message_name, int message_fd,
                         kwndx_help* help, const HelpList& index, const ListedTitle titles[KWNDX_MAX_ENTRIES],
                         const std::string& word, std::size_t window = 0);
