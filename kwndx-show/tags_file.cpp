/*
 * Turns the index's positions into line numbers in one call, sorts a list of entry numbers by
 * keyword, and writes a line for each entry whose keyword the format can carry. The message file
 * is read before the first byte goes out, so a failed read leaves `out` untouched.
 */
#include "kwndx-show/tags_file.h"

#include <algorithm>
#include <cstring>

#include "readers/file_places.h"

namespace {

bool tags_can_hold(const char* keyword) {
    // strncmp looks at two bytes at most, so "!x" can be written and "!_x" cannot.
    return keyword[0] != '\0' && std::strchr(keyword, '\t') == nullptr && std::strncmp(keyword, "!_", 2) != 0;
}

} // namespace

bool write_tags(TextStream& out, int message_fd, const std::string& message_name, const HelpList& index,
                LeftOutSink left_out, void* context) {
    std::int64_t positions[KWNDX_MAX_ENTRIES];
    std::int64_t lines[KWNDX_MAX_ENTRIES];
    for (int i = 0; i < index.count; ++i) positions[i] = index.entries[i].position;
    if (!place_offsets(message_fd, positions, index.count, lines, nullptr)) return false;
    // Entry numbers are sorted and not the entries, so that by_keyword[k] still picks the right
    // element of `lines`, which stays in index order.
    int by_keyword[KWNDX_MAX_ENTRIES];
    for (int i = 0; i < index.count; ++i) by_keyword[i] = i;
    std::stable_sort(by_keyword, by_keyword + index.count,
                     [&](int a, int b) { return std::strcmp(index.entries[a].keyword, index.entries[b].keyword) < 0; });
    text_put_string(out, "!_TAG_FILE_FORMAT\t1\t/original ctags format/\n");
    text_put_string(out, "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n");
    for (int k = 0; k < index.count; ++k) {
        const ListedKeyword& entry = index.entries[by_keyword[k]];
        if (!tags_can_hold(entry.keyword)) {
            left_out(entry, context);
            continue;
        }
        text_put_string(out, entry.keyword);
        text_put_byte(out, '\t');
        text_put_bytes(out, message_name.data(), message_name.size());
        text_put_byte(out, '\t');
        text_put_decimal(out, lines[by_keyword[k]]);
        text_put_byte(out, '\n');
    }
    return true;
}
