// Two message files that hold the same help in two languages, compared by
// their keywords: what a translation left out or added, and the titles
// one has and the other lacks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_stream.h"

// One of the two files.
struct HelpFile {
    int fd;
    std::string name; // as the lines name it
};

// Writes a line for each difference, "NAME:LINE:COLUMN: KEYWORD: WHAT", at
// the keyword line it is about: a keyword that is not in the other file,
// and a keyword whose title line one file has and the other has not. The
// first 200 keyword lines of each file count, as an index holds them; of a
// keyword on several lines, the first. Returns the number of differences,
// or -1 with errno set when a file cannot be read.
std::int64_t compare_help_files(TextStream& out, const HelpFile& first, const HelpFile& second);
