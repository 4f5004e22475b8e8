#include "readers/keyword_links.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool is_word_byte(unsigned char byte) {
    return byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

void add_link_keyword(KeywordLinks& links, const std::string& shown, std::size_t file_bytes) {
    int entry = static_cast<int>(links.keywords.size());
    links.keywords.push_back(shown);
    if (file_bytes < 2 || shown.empty()) return;
    auto first = static_cast<unsigned char>(shown[0]);
    bool word =
        std::all_of(shown.begin(), shown.end(), [](char c) { return is_word_byte(static_cast<unsigned char>(c)); });
    if (word) {
        links.words.emplace(shown, entry); // a keyword named twice keeps its first entry
    } else {
        links.starting_with[first].push_back(entry);
    }
    links.can_start[first] = true;
    links.longest = std::max(links.longest, shown.size());
}

void clear_link_keywords(KeywordLinks& links) {
    links.keywords.clear();
    links.words.clear();
    for (std::vector<int>& entries : links.starting_with) entries.clear();
    std::fill(std::begin(links.can_start), std::end(links.can_start), false);
    links.longest = 0;
}

int link_at(const KeywordLinks& links, const unsigned char* text, std::size_t length, std::size_t at,
            bool word_before) {
    if (at > 0 ? is_word_byte(text[at - 1]) : word_before) return -1;
    if (!links.can_start[text[at]]) return -1;
    int best = -1;
    std::size_t best_length = 0;
    // A keyword of word bytes alone is a link only as the whole word here.
    if (is_word_byte(text[at])) {
        std::size_t end = at;
        while (end < length && end - at <= links.longest && is_word_byte(text[end])) ++end;
        auto found = links.words.find(std::string_view(reinterpret_cast<const char*>(text) + at, end - at));
        if (found != links.words.end()) {
            best = found->second;
            best_length = end - at;
        }
    }
    // In the entries' order, and only a longer one taken: of a keyword named
    // twice, its first entry.
    for (int entry : links.starting_with[text[at]]) {
        const std::string& keyword = links.keywords[static_cast<std::size_t>(entry)];
        if (keyword.size() > length - at) continue;
        if (keyword.size() <= best_length) continue;
        if (std::memcmp(text + at, keyword.data(), keyword.size()) != 0) continue;
        if (at + keyword.size() < length && is_word_byte(text[at + keyword.size()])) continue;
        best = entry;
        best_length = keyword.size();
    }
    return best;
}

namespace {

// The first place from `at` to `end` whose byte some keyword begins with,
// or `end`: where those bytes are few, 16 places at a time (a help's
// keywords mostly begin with a handful of capitals).
std::size_t next_start(const LinkScan& scan, const unsigned char* bytes, std::size_t at, std::size_t end) {
#ifdef __SSE2__
    if (scan.start_count >= 0) {
        if (scan.start_count == 0) return end;
        __m128i wanted[8];
        for (int i = 0; i < scan.start_count; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(scan.starts[i]));
        for (; at + 16 <= end; at += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
            for (int i = 1; i < scan.start_count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[i]));
            int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    while (at < end && !scan.links->can_start[bytes[at]]) ++at;
    return at;
}

// Looks through `bytes`, deciding every place before `decided`; passes on
// what it looked through, and returns where it stopped.
std::size_t pass_links(LinkScan& scan, const unsigned char* bytes, std::size_t length, std::size_t decided) {
    std::size_t passed = 0;
    std::size_t at = 0;
    for (; (at = next_start(scan, bytes, at, decided)) < decided; ++at) {
        int entry = link_at(*scan.links, bytes, length, at, scan.word_before);
        if (entry < 0) continue;
        std::size_t keyword = scan.links->keywords[static_cast<std::size_t>(entry)].size();
        if (at > passed) scan.text(bytes + passed, at - passed, scan.context);
        scan.link(entry, bytes + at, keyword, scan.context);
        passed = at + keyword;
        at = passed - 1;
    }
    std::size_t end = std::max(passed, std::min(at, length));
    if (end > passed) scan.text(bytes + passed, end - passed, scan.context);
    if (end > 0) scan.word_before = is_word_byte(bytes[end - 1]);
    return end;
}

} // namespace

void start_link_scan(LinkScan& scan, const KeywordLinks& links) {
    scan.links = &links;
    scan.start_count = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (!links.can_start[byte] || scan.start_count < 0) continue;
        if (scan.start_count == static_cast<int>(sizeof scan.starts)) {
            scan.start_count = -1;
            continue;
        }
        scan.starts[scan.start_count++] = static_cast<unsigned char>(byte);
    }
    scan.held.clear();
    scan.word_before = false;
}

void scan_for_links(LinkScan& scan, const unsigned char* bytes, std::size_t length) {
    // A place is decided once the byte after the longest keyword that
    // could begin there has come; the places after the last such wait.
    std::size_t keep = scan.links->longest + 1;
    if (!scan.held.empty()) {
        // What waited, with enough of this piece to decide it.
        std::size_t taken = std::min(length, keep);
        std::string joined = scan.held + std::string(reinterpret_cast<const char*>(bytes), taken);
        const auto* join = reinterpret_cast<const unsigned char*>(joined.data());
        bool whole = taken == length;
        std::size_t decided = !whole ? scan.held.size() : joined.size() > keep ? joined.size() - keep : 0;
        std::size_t end = pass_links(scan, join, joined.size(), decided);
        if (whole) {
            scan.held = joined.substr(end);
            return;
        }
        // The rest of the piece, from where that stopped (past the held
        // bytes: a link may have run on into the piece).
        std::size_t from = end - scan.held.size();
        scan.held.clear();
        bytes += from;
        length -= from;
    }
    std::size_t decided = length > keep ? length - keep : 0;
    std::size_t end = pass_links(scan, bytes, length, decided);
    scan.held.assign(reinterpret_cast<const char*>(bytes + end), length - end);
}

void finish_link_scan(LinkScan& scan) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(scan.held.data());
    pass_links(scan, bytes, scan.held.size(), scan.held.size());
    scan.held.clear();
}
