// Two message files that hold the same help in two languages, compared by
// their keywords: what a translation left out or added, and the titles
// one has and the other lacks. kwndx-check --against prints the
// differences; kwndx-lsp tells them as diagnostics, in the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kwndx.h>

// The keyword lines of one file, as an index would hold them: the first
// KWNDX_MAX_ENTRIES, each line and column from 1.
struct KeywordLines {
    int count = 0;
    char keyword[KWNDX_MAX_ENTRIES][KWNDX_MAX_KEYWORD + 1];
    std::int64_t start[KWNDX_MAX_ENTRIES];
    bool titled[KWNDX_MAX_ENTRIES];
    std::int64_t line[KWNDX_MAX_ENTRIES];
    std::int64_t column[KWNDX_MAX_ENTRIES];
};

// Reads the keyword lines of the message file `name`, open as `fd`. False,
// with errno set, where it cannot be read.
bool read_keyword_lines(const char* name, int fd, KeywordLines& list);

// The keywords, starts and title lines of an open help's keyword lines,
// with no lines or columns: those are the caller's to find. A library code.
int walk_keyword_lines(kwndx_help* help, KeywordLines& list);

enum class DifferenceKind {
    NOT_IN_OTHER, // a keyword the other file has not
    NO_TITLE_LINE // a keyword whose title line the other file has
};

// A difference, told at entry `entry` of list `side` (0 or 1); `other` is
// the entry of the other list it is set against, or -1.
struct TopicDifference {
    DifferenceKind kind;
    int side;
    int entry;
    int other;
};

// Each keyword once, at its first line: those of the first list not in the
// second, with the titles one has and the other lacks (each told once, at
// the file that lacks it), then those of the second not in the first.
std::vector<TopicDifference> compare_keyword_lines(const KeywordLines& first, const KeywordLines& second);

// What follows "KEYWORD: " for a difference: "not in OTHER", or "no title
// line, as OTHER has on line N", OTHER the other file's name as the caller
// shows it, N the line after `other_line`, the keyword line there.
std::string difference_words(DifferenceKind kind, const std::string& other, std::int64_t other_line);

// The kind's name, as kwndx-lsp's diagnostics carry it.
const char* difference_kind_name(DifferenceKind kind);
