/*
 * Compares the wanted word with the index in up to two passes. find_entry() ranks every entry
 * through how_entry_matches() and keeps the best; when none ranks, only_resembling() tries again
 * ignoring ASCII case, and answers only if a single keyword fits. Where the caller gives a shown
 * form, the first pass tries it beside the raw bytes and the second uses it alone.
 */
#include "kwndx-show/topic_lookup.h"

#include <cstring>

namespace {

// How an index entry answers a lookup, best first.
enum Match { EXACT, EXACT_SHOWN, CUT, CUT_SHOWN, NO_MATCH };

Match how_entry_matches(const char* keyword, const char* wanted, ShownForm shown_form) {
    std::size_t length = std::strlen(keyword);
    std::size_t wanted_length = std::strlen(wanted);
    if (std::strcmp(keyword, wanted) == 0) return EXACT;
    std::string shown = shown_form != nullptr ? shown_form(keyword) : keyword;
    if (shown_form != nullptr && shown == wanted) return EXACT_SHOWN;
    // A keyword of 10 bytes may be the start of a longer one, cut there.
    if (length < static_cast<std::size_t>(KWNDX_MAX_KEYWORD)) return NO_MATCH;
    // With "PRINTSCREENS" wanted, the 10-byte keyword "PRINTSCREE" is a CUT; the 9-byte
    // "PRINTSCRE" has already left as NO_MATCH, being too short to have been cut.
    if (wanted_length > length && std::strncmp(keyword, wanted, length) == 0) return CUT;
    if (shown_form != nullptr && wanted_length > shown.size() && std::strncmp(shown.c_str(), wanted, shown.size()) == 0)
        return CUT_SHOWN;
    return NO_MATCH;
}

int find_entry(const HelpList& index_file, const char* wanted, ShownForm shown_form, Match& how) {
    int best = -1;
    how = NO_MATCH;
    for (int i = 0; i < index_file.count; ++i) {
        Match match = how_entry_matches(index_file.entries[i].keyword, wanted, shown_form);
        // Strictly less, so that of two entries with equal rank the earlier one stays.
        if (match < how) {
            how = match;
            best = i;
        }
    }
    return best;
}

// The one keyword a person who typed `wanted` most likely meant.
int only_resembling(const HelpList& index_file, const char* wanted, ShownForm shown_form) {
    int equal = -1;
    int equal_count = 0;
    int begins = -1;
    int begins_count = 0;
    for (int i = 0; i < index_file.count; ++i) {
        const char* keyword = index_file.entries[i].keyword;
        bool named_before = false;
        for (int k = 0; k < i && !named_before; ++k)
            named_before = std::strcmp(index_file.entries[k].keyword, keyword) == 0;
        std::string shown = shown_form != nullptr ? shown_form(keyword) : keyword;
        if (named_before || !keyword_resembles(shown.c_str(), wanted)) continue;
        // Since it begins with `wanted`, a shown form of the same length equals it.
        if (shown.size() == std::strlen(wanted) && equal_count++ == 0) equal = i;
        if (begins_count++ == 0) begins = i;
    }
    // For "print", an index of PRINT and PRINTER counts 1 equal and 2 begins, and PRINT is the
    // answer; for "pri" it counts 0 and 2, and the answer is -1.
    if (equal_count == 1) return equal;
    return equal_count == 0 && begins_count == 1 ? begins : -1;
}

} // namespace

bool keyword_resembles(const char* keyword, const char* wanted) {
    for (; *wanted != '\0'; ++keyword, ++wanted) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (*keyword == '\0' || lower(*keyword) != lower(*wanted)) return false;
    }
    return true;
}

int find_topic(const HelpList& index, const char* wanted, ShownForm shown, TopicMatch& how) {
    Match match = NO_MATCH;
    int found = find_entry(index, wanted, shown, match);
    // Exact is set here even when nothing was found; the second pass then replaces it.
    how = match == CUT || match == CUT_SHOWN ? TopicMatch::Cut : TopicMatch::Exact;
    if (found >= 0) return found;
    found = only_resembling(index, wanted, shown);
    how = found >= 0 ? TopicMatch::Resembling : TopicMatch::None;
    return found;
}
