/*
 * Reads the keyword lines of both files into memory, lets compare_keyword_lines find the
 * differences, then writes one line for each in the order they were returned.
 */
#include "kwndx-check/help_comparison.h"

#include <memory>

#include "readers/help_comparison.h"
#include "readers/people_text.h"

std::int64_t compare_help_files(TextStream& out, const HelpFile& first, const HelpFile& second) {
    // The two files' keyword lines, held for this comparison alone.
    auto lists = std::make_unique<KeywordLines[]>(2);
    // When the first file fails, the second is not read; either way no difference line has been
    // written yet.
    if (!read_keyword_lines(first.name.c_str(), first.fd, lists[0]) ||
        !read_keyword_lines(second.name.c_str(), second.fd, lists[1]))
        return -1;
    const HelpFile* files[2] = {&first, &second};
    std::vector<TopicDifference> differences = compare_keyword_lines(lists[0], lists[1]);
    for (const TopicDifference& d : differences) {
        // The side indexes lists and files alike, so both must keep the same order: for side 1,
        // the line names the second file and 1 - 1 = 0 picks the first as the other.
        const KeywordLines& told = lists[d.side];
        put_place(out, files[d.side]->name.c_str(), told.line[d.entry], told.column[d.entry]);
        put_keyword(out, told.keyword[d.entry]);
        text_put_string(out, ": ");
        // A negative other is no index into the other file's lines, so 0 stands for no line there.
        std::int64_t other_line = d.other >= 0 ? lists[1 - d.side].line[d.other] : 0;
        text_put_string(out, difference_words(d.kind, escaped(files[1 - d.side]->name), other_line).c_str());
        text_put_byte(out, '\n');
    }
    return static_cast<std::int64_t>(differences.size());
}
