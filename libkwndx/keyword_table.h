// A keyword table's entries: filled by the scanner, in the order in which
// the keyword lines appear, and written out by the index writer.
#pragma once

#include <cstdint>

#include "libkwndx/internal.h"

constexpr int MAX_KEYWORDS = 200;
constexpr int MAX_KEYWORD_LEN = 10;

struct KeywordEntry {
    char keyword[MAX_KEYWORD_LEN + 1]; // always NUL-terminated
    std::int64_t position;             // byte offset into the message file
};
