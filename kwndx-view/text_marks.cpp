/*
 * Scans a line's bytes from left to right for the search word or for keywords, stepping past each
 * hit, so that the ranges returned are in order and never overlap.
 */
#include "kwndx-view/text_marks.h"

#include <algorithm>
#include <cstring>

#include "kwndx-view/screen_text.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller makes sure that word.size() bytes can be read at `text`.
bool same_ignoring_case(const char* text, const std::string& word) {
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != lower(word[i])) return false;
    return true;
}

} // namespace

std::vector<TextMark> words_found(const std::string& text, const std::string& word) {
    std::vector<TextMark> marks;
    // An empty word would match everywhere and never move `at` on.
    if (word.empty()) return marks;
    for (std::size_t at = 0; at + word.size() <= text.size();) {
        if (same_ignoring_case(text.data() + at, word)) {
            marks.push_back(TextMark{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(word.size())});
            // Matches do not overlap: "aa" in "aaaa" is marked at 0 and 2, not at 1.
            at += word.size();
        } else {
            ++at;
        }
    }
    return marks;
}

bool is_marked(const std::vector<TextMark>& marks, std::uint32_t byte) {
    return std::any_of(marks.begin(), marks.end(),
                       [byte](const TextMark& mark) { return byte >= mark.byte && byte < mark.byte + mark.length; });
}

std::vector<Link> links_in(const ViewHelp& help, const std::string& text, std::int64_t line) {
    std::vector<Link> links;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size(); ++at) {
        int best = link_at(help.links, bytes, text.size(), at, false);
        if (best < 0) continue;
        // A keyword named twice answers with its first entry, as a lookup
        // does: link_at() gives it.
        auto length = static_cast<std::uint32_t>(help.keyword[best].size());
        links.push_back(Link{line, static_cast<std::uint32_t>(at), length, best});
        // The loop's own ++at adds the last byte: after a 5-byte keyword at 10, the scan resumes
        // at 15.
        at += length - 1;
    }
    return links;
}
