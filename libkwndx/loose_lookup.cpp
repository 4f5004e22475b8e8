/*
 * Answers a typed word from a handle's index, either with one best entry or with a filtered list.
 * Both lookups first fetch the per-handle cache of readable keywords and first-of-duplicates
 * flags, built under a lock on first use. They then test entries byte for byte, and fall back to a
 * comparison that ignores ASCII case.
 */
#include "libkwndx/loose_lookup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "libkwndx/charset.h"

namespace {

// How an index entry answers a lookup, best first.
enum Match { EXACT, EXACT_SHOWN, CUT, CUT_SHOWN, NO_MATCH };

// With the 10-byte limit, the keyword "CreateWind" answers "CreateWindow" as CUT, while "Create"
// is too short to have been cut and gives NO_MATCH.
Match how_entry_matches(const kwndx_help& help, const LooseKeywords& loose, int entry, const std::string& wanted) {
    const char* keyword = help.index.entries[entry].keyword;
    std::size_t length = help.keyword_length[entry];
    if (wanted.size() == length && std::memcmp(wanted.data(), keyword, length) == 0) return EXACT;
    bool converted = !help.charset.empty();
    const std::string& shown = loose.shown[entry];
    if (converted && shown == wanted) return EXACT_SHOWN;
    // A keyword of 10 bytes may be the start of a longer one, cut there.
    if (length < static_cast<std::size_t>(KWNDX_MAX_KEYWORD)) return NO_MATCH;
    if (wanted.size() > length && std::memcmp(wanted.data(), keyword, length) == 0) return CUT;
    // The limit above is tested on the stored bytes, but the shown text is UTF-8 and may differ in
    // length, so its own size is used here.
    if (converted && wanted.size() > shown.size() && wanted.compare(0, shown.size(), shown) == 0) return CUT_SHOWN;
    return NO_MATCH;
}

int best_entry(const kwndx_help& help, const LooseKeywords& loose, const std::string& wanted, Match& how) {
    int best = -1;
    how = NO_MATCH;
    for (int i = 0; i < help.index.count && how != EXACT; ++i) {
        Match match = how_entry_matches(help, loose, i, wanted);
        // Strictly less, so the earliest of equally good entries stays; a later EXACT still
        // replaces an earlier EXACT_SHOWN.
        if (match < how) {
            how = match;
            best = i;
        }
    }
    return best;
}

} // namespace

const LooseKeywords& loose_keywords(const kwndx_help& help) {
    // Held through the whole build, so threads that arrive together make the cache once and the
    // others find it ready.
    std::lock_guard<std::mutex> hold(help.loose_lock);
    if (help.loose != nullptr) return *help.loose;
    auto made = std::make_unique<LooseKeywords>();
    int count = help.index.count;
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    auto keyword = [&](int entry) { return help.index.entries[entry].keyword; };
    // Equal keywords side by side, each run in the index's order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return std::strcmp(keyword(a), keyword(b)) < 0; });
    // Entries 0 "Open", 1 "Close", 2 "Open" sort to 1, 0, 2, so 1 and 0 are marked first and 2 is
    // not.
    for (std::size_t k = 0; k < order.size(); ++k)
        made->first[order[k]] = k == 0 || std::strcmp(keyword(order[k - 1]), keyword(order[k])) != 0;
    // One converter for every keyword.
    PeopleText people(help);
    for (int i = 0; i < count; ++i) {
        const char* held = keyword(i);
        made->shown[i] = help.charset.empty() ? std::string(held) : people_text(people, held, std::strlen(held));
    }
    // Stored only once complete, so an exception during the build leaves the next call to start
    // afresh.
    help.loose = std::move(made);
    return *help.loose;
}

bool keyword_resembles(const std::string& keyword, const std::string& wanted) {
    // Past this check the loop can't read beyond `keyword`; an empty `wanted` resembles every
    // keyword.
    if (keyword.size() < wanted.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (lower(keyword[i]) != lower(wanted[i])) return false;
    return true;
}

int find_loosely(const kwndx_help& help, const std::string& wanted, int& how, int* candidates, int room, int& count) {
    const LooseKeywords& loose = loose_keywords(help);
    Match match = NO_MATCH;
    count = 0;
    int found = best_entry(help, loose, wanted, match);
    if (found >= 0) {
        how = match == CUT || match == CUT_SHOWN ? KWNDX_MATCH_CUT : KWNDX_MATCH_EXACT;
        count = 1;
        return found;
    }
    // The one keyword a person who typed `wanted` most likely meant: the
    // one equal to it but for case, else the one it begins.
    int equal[KWNDX_MAX_ENTRIES];
    // Every equal keyword is also put here, so `equal` is a subset of `begins`. The index's count
    // must not exceed KWNDX_MAX_ENTRIES.
    int begins[KWNDX_MAX_ENTRIES];
    int equal_count = 0;
    int begins_count = 0;
    for (int i = 0; i < help.index.count; ++i) {
        // Duplicates are skipped, or a repeated keyword would look ambiguous.
        if (!loose.first[i]) continue;
        const std::string& shown = loose.shown[i];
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
    const LooseKeywords& loose = loose_keywords(help);
    int count = 0;
    for (int i = 0; i < help.index.count; ++i) {
        if (how_entry_matches(help, loose, i, wanted) == NO_MATCH && !keyword_resembles(loose.shown[i], wanted))
            continue;
        // Counting goes on when `entries` is full, so a result above `room` tells the caller the
        // list was truncated.
        if (count < room) entries[count] = i;
        ++count;
    }
    return count;
}
