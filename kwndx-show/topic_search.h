// Searching the help: the lines of titles and topic text that hold a word.
#pragma once

#include <cstdint>
#include <string>

#include <kwndx.h>

#include "platform/printer.h"

// Prints, in the message file's order and each once, every line of a title
// or of a topic's text that holds `word` (the file's bytes, ignoring ASCII
// case), as "NAME:LINE: KEYWORD: the line", LINE counted from 1 by LF
// bytes, or as a JSON line with `text` set for JSON. A line belongs to the
// topic that a viewer shows it in (kwndx_search()); the preface, keyword
// lines and the text of a topic the index lacks are passed over. The
// keyword and the line go through `text`. Returns the number of lines
// printed, or -1 with the library's code in `code`.
std::int64_t print_search(TextStream& out, Printer& text, const std::string& message_name, kwndx_help* help,
                          const std::string& word, int& code);
