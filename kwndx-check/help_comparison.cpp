#include "kwndx-check/help_comparison.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <kwndx.h>

#include "readers/file_places.h"
#include "readers/people_text.h"

namespace {

// The keyword lines of one file, as an index would hold them.
struct Topics {
    int count = 0;
    char keyword[KWNDX_MAX_ENTRIES][KWNDX_MAX_KEYWORD + 1];
    std::int64_t start[KWNDX_MAX_ENTRIES];
    bool titled[KWNDX_MAX_ENTRIES];
    std::int64_t line[KWNDX_MAX_ENTRIES];
    std::int64_t column[KWNDX_MAX_ENTRIES];
};

int take_line(const kwndx_keyword_line* line, void* context) {
    auto& t = *static_cast<Topics*>(context);
    std::memcpy(t.keyword[t.count], line->keyword, line->keyword_length + 1);
    t.start[t.count] = line->start;
    t.titled[t.count] = line->title_start >= 0;
    return ++t.count < KWNDX_MAX_ENTRIES ? 0 : 1;
}

bool read_topics(const HelpFile& file, Topics& t) {
    t.count = 0;
    kwndx_help* help = nullptr;
    int code = kwndx_open_message(file.name.c_str(), &help, nullptr);
    if (code == KWNDX_OK) code = kwndx_walk(help, 0, take_line, nullptr, &t, 0);
    if (code == KWNDX_ERROR_STOPPED) code = KWNDX_OK; // at the 200th
    int error = errno;
    kwndx_close(help);
    errno = code == KWNDX_ERROR_NO_MEMORY ? ENOMEM : error;
    return code == KWNDX_OK && place_offsets(file.fd, t.start, t.count, t.line, t.column);
}

// The first of `t`'s entries with `keyword`, or -1.
int find(const Topics& t, const char* keyword) {
    for (int i = 0; i < t.count; ++i)
        if (std::strcmp(t.keyword[i], keyword) == 0) return i;
    return -1;
}

// "NAME:LINE:COLUMN: KEYWORD: " for entry `i` of `t`.
void begin_difference(TextStream& out, const std::string& name, const Topics& t, int i) {
    put_place(out, name.c_str(), t.line[i], t.column[i]);
    put_keyword(out, t.keyword[i]);
    text_put_string(out, ": ");
}

// The differences that `one`'s keywords show against `other`'s: each
// keyword once, at its first line; titles only from the first file's side,
// so that each is told once.
std::int64_t differences_of(TextStream& out, const Topics topics[2], const HelpFile* files[2], int one, bool titles) {
    const Topics& t = topics[one];
    const Topics& u = topics[1 - one];
    std::int64_t found = 0;
    for (int i = 0; i < t.count; ++i) {
        if (find(t, t.keyword[i]) != i) continue;
        int j = find(u, t.keyword[i]);
        if (j < 0) {
            begin_difference(out, files[one]->name, t, i);
            text_put_string(out, "not in ");
            put_escaped(out, files[1 - one]->name.data(), files[1 - one]->name.size());
            text_put_byte(out, '\n');
            ++found;
        } else if (titles && t.titled[i] != u.titled[j]) {
            int lacking = t.titled[i] ? 1 - one : one;
            const Topics& l = topics[lacking];
            begin_difference(out, files[lacking]->name, l, lacking == one ? i : j);
            text_put_string(out, "no title line, as ");
            const std::string& other = files[1 - lacking]->name;
            put_escaped(out, other.data(), other.size());
            text_put_string(out, " has on line ");
            text_put_decimal(out, topics[1 - lacking].line[lacking == one ? j : i] + 1);
            text_put_byte(out, '\n');
            ++found;
        }
    }
    return found;
}

} // namespace

std::int64_t compare_help_files(TextStream& out, const HelpFile& first, const HelpFile& second) {
    // The two files' keyword lines, held for this comparison alone.
    auto topics = std::make_unique<Topics[]>(2);
    if (!read_topics(first, topics[0]) || !read_topics(second, topics[1])) return -1;
    const HelpFile* files[2] = {&first, &second};
    return differences_of(out, topics.get(), files, 0, true) + differences_of(out, topics.get(), files, 1, false);
}
