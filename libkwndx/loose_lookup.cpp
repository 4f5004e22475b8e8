#include "libkwndx/loose_lookup.h"

#include <cstring>

#include "libkwndx/charset.h"

namespace {

// How an index entry answers a lookup, best first.
enum Match { EXACT, EXACT_SHOWN, CUT, CUT_SHOWN, NO_MATCH };

Match how_entry_matches(const kwndx_help& help, int entry, const std::string& wanted) {
    const char* keyword = help.index.entries[entry].keyword;
    std::size_t length = std::strlen(keyword);
    if (wanted == keyword) return EXACT;
    bool converted = !help.charset.empty();
    std::string shown = converted ? shown_keyword(help, entry) : keyword;
    if (converted && shown == wanted) return EXACT_SHOWN;
    // A keyword of 10 bytes may be the start of a longer one, cut there.
    if (length < static_cast<std::size_t>(KWNDX_MAX_KEYWORD)) return NO_MATCH;
    if (wanted.size() > length && wanted.compare(0, length, keyword) == 0) return CUT;
    if (converted && wanted.size() > shown.size() && wanted.compare(0, shown.size(), shown) == 0) return CUT_SHOWN;
    return NO_MATCH;
}

int best_entry(const kwndx_help& help, const std::string& wanted, Match& how) {
    int best = -1;
    how = NO_MATCH;
    for (int i = 0; i < help.index.count; ++i) {
        Match match = how_entry_matches(help, i, wanted);
        if (match < how) {
            how = match;
            best = i;
        }
    }
    return best;
}

bool named_before(const kwndx_help& help, int entry) {
    for (int k = 0; k < entry; ++k)
        if (std::strcmp(help.index.entries[k].keyword, help.index.entries[entry].keyword) == 0) return true;
    return false;
}

} // namespace

std::string shown_keyword(const kwndx_help& help, int entry) {
    const char* keyword = help.index.entries[entry].keyword;
    if (help.charset.empty()) return keyword;
    return text_for_people(help, keyword, std::strlen(keyword));
}

bool keyword_resembles(const std::string& keyword, const std::string& wanted) {
    if (keyword.size() < wanted.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (lower(keyword[i]) != lower(wanted[i])) return false;
    return true;
}

int find_loosely(const kwndx_help& help, const std::string& wanted, int& how, int* candidates, int room, int& count) {
    Match match = NO_MATCH;
    count = 0;
    int found = best_entry(help, wanted, match);
    if (found >= 0) {
        how = match == CUT || match == CUT_SHOWN ? KWNDX_MATCH_CUT : KWNDX_MATCH_EXACT;
        count = 1;
        return found;
    }
    // The one keyword a person who typed `wanted` most likely meant: the
    // one equal to it but for case, else the one it begins.
    int equal[KWNDX_MAX_ENTRIES];
    int begins[KWNDX_MAX_ENTRIES];
    int equal_count = 0;
    int begins_count = 0;
    for (int i = 0; i < help.index.count; ++i) {
        if (named_before(help, i)) continue;
        std::string shown = shown_keyword(help, i);
        if (!keyword_resembles(shown, wanted)) continue;
        if (shown.size() == wanted.size()) equal[equal_count++] = i;
        begins[begins_count++] = i;
    }
    const int* chosen = equal_count > 0 ? equal : begins;
    count = equal_count > 0 ? equal_count : begins_count;
    how = equal_count > 0 ? KWNDX_MATCH_CASE : KWNDX_MATCH_PREFIX;
    if (count == 1) return chosen[0];
    // Where several answer, every keyword that resembles the word is a
    // candidate, as a person would be offered them.
    count = begins_count;
    for (int i = 0; i < begins_count && i < room; ++i) candidates[i] = begins[i];
    return -1;
}

int filter_loosely(const kwndx_help& help, const std::string& wanted, int* entries, int room) {
    int count = 0;
    for (int i = 0; i < help.index.count; ++i) {
        if (how_entry_matches(help, i, wanted) == NO_MATCH && !keyword_resembles(shown_keyword(help, i), wanted))
            continue;
        if (count < room) entries[count] = i;
        ++count;
    }
    return count;
}
