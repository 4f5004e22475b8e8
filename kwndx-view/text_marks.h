// What the topic screen marks in a line of text: the words the search
// found, and the words that name other topics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kwndx-view/topic_view.h"
#include "kwndx-view/view_help.h"

struct TextMark {
    std::uint32_t byte;
    std::uint32_t length;
};

// Where `word` is in `text`, ASCII letters matching either case, as the
// library's search matches them.
std::vector<TextMark> words_found(const std::string& text, const std::string& word);

// Whether byte `byte` of the text lies in one of the marks.
bool is_marked(const std::vector<TextMark>& marks, std::uint32_t byte);

// The links of line `line`, whose text is `text`: each word that is a
// keyword of the help, its bytes exactly, of two bytes or more, with no
// letter, digit or '_' (or character beyond ASCII) just before or after it.
std::vector<Link> links_in(const ViewHelp& help, const std::string& text, std::int64_t line);
