/*
 * Gathers the keyword lines of a help through the library's walk, then matches two such lists by
 * exact keyword to find what each lacks. The walk fills in keywords, starts and title flags, and
 * place_offsets then turns the starts into lines and columns. The comparison needs no open file:
 * it works on two filled lists, and the entries it reports are indexes into them.
 */
#include "readers/help_comparison.h"

#include <cerrno>
#include <cstring>

#include "readers/file_places.h"

namespace {

int take_line(const kwndx_keyword_line* line, void* context) {
    auto& t = *static_cast<KeywordLines*>(context);
    std::memcpy(t.keyword[t.count], line->keyword, line->keyword_length + 1);
    t.start[t.count] = line->start;
    t.titled[t.count] = line->title_start >= 0;
    // A nonzero return stops the walk. It must come as the last slot fills, since one more call
    // would write past the arrays.
    return ++t.count < KWNDX_MAX_ENTRIES ? 0 : 1;
}

// The first of `t`'s entries with `keyword`, or -1.
int find(const KeywordLines& t, const char* keyword) {
    for (int i = 0; i < t.count; ++i)
        if (std::strcmp(t.keyword[i], keyword) == 0) return i;
    return -1;
}

// The differences that list `one`'s keywords show against the other's;
// titles only from the first list's side, so that each is told once.
void differences_of(const KeywordLines* lists[2], int one, bool titles, std::vector<TopicDifference>& found) {
    const KeywordLines& t = *lists[one];
    const KeywordLines& u = *lists[1 - one];
    for (int i = 0; i < t.count; ++i) {
        // Skips a repeated keyword, as find gives its first entry: in A, B, A the third has i = 2
        // but find returns 0.
        if (find(t, t.keyword[i]) != i) continue;
        int j = find(u, t.keyword[i]);
        if (j < 0) {
            found.push_back(TopicDifference{DifferenceKind::NOT_IN_OTHER, one, i, -1});
        } else if (titles && t.titled[i] != u.titled[j]) {
            // With one = 0, a title at i and none at j, lacking is 1, so entry becomes j and other
            // i: entry belongs to the list without the title.
            int lacking = t.titled[i] ? 1 - one : one;
            found.push_back(TopicDifference{DifferenceKind::NO_TITLE_LINE, lacking, lacking == one ? i : j,
                                            lacking == one ? j : i});
        }
    }
}

} // namespace

int walk_keyword_lines(kwndx_help* help, KeywordLines& list) {
    list.count = 0;
    int code = kwndx_walk(help, 0, take_line, nullptr, &list, 0);
    return code == KWNDX_ERROR_STOPPED ? KWNDX_OK : code; // at the 200th
}

bool read_keyword_lines(const char* name, int fd, KeywordLines& list) {
    list.count = 0;
    kwndx_help* help = nullptr;
    int code = kwndx_open_message(name, &help, nullptr);
    if (code == KWNDX_OK) code = walk_keyword_lines(help, list);
    // Closing the help may change errno, so the value from the open or the walk is kept across it.
    int error = errno;
    kwndx_close(help);
    errno = code == KWNDX_ERROR_NO_MEMORY ? ENOMEM : error;
    return code == KWNDX_OK && place_offsets(fd, list.start, list.count, list.line, list.column);
}

std::vector<TopicDifference> compare_keyword_lines(const KeywordLines& first, const KeywordLines& second) {
    const KeywordLines* lists[2] = {&first, &second};
    std::vector<TopicDifference> found;
    differences_of(lists, 0, true, found);
    differences_of(lists, 1, false, found);
    return found;
}

std::string difference_words(DifferenceKind kind, const std::string& other, std::int64_t other_line) {
    if (kind == DifferenceKind::NOT_IN_OTHER) return "not in " + other;
    // The title line is the one after the keyword line.
    return "no title line, as " + other + " has on line " + std::to_string(other_line + 1);
}

const char* difference_kind_name(DifferenceKind kind) {
    return kind == DifferenceKind::NOT_IN_OTHER ? "translation-keyword" : "translation-title";
}
