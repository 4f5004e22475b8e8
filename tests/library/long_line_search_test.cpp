// A line longer than the search hands on whole is cut around its first
// match: the match in the middle of KWNDX_SEARCH_TEXT_MAX bytes, the cut's
// ends between characters, and a match that a window's seam cuts in two
// centred as any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "libkwndx/help_search.h"
#include "libkwndx/scan_window.h"
#include "test_support.h"

namespace {

constexpr std::int64_t MOST = KWNDX_SEARCH_TEXT_MAX;
const std::string WORD = "needle";

struct Cut {
    std::int64_t offset = -1;
    std::string text;
};

int take_cut(const kwndx_search_match* match, void* context) {
    auto& cut = *static_cast<Cut*>(context);
    cut.offset = match->text_offset;
    cut.text.assign(match->text, match->text_length);
    return 1;
}

// The cut the search hands on for the one long line of `line`, walked in
// a window of `window` bytes (0: the search's own).
Cut cut_of(const std::string& line, std::size_t window = 0) {
    std::string folder = make_scratch_folder();
    std::string name = folder + "/L.MSG";
    write_file(name, "@@LONG\r\n" + line + "\r\n");
    kwndx_help* help = nullptr;
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    EXPECT_EQ(kwndx_open_with(name.c_str(), nullptr, &options, &help, nullptr), KWNDX_OK);
    Cut cut;
    search_help(*help, WORD, take_cut, &cut, window);
    kwndx_close(help);
    remove_scratch_folder(folder);
    cut.offset -= 8; // from the line's start: after "@@LONG\r\n"
    return cut;
}

bool boundary(const std::string& text, std::int64_t at) {
    return at <= 0 || at >= static_cast<std::int64_t>(text.size()) ||
           (static_cast<unsigned char>(text[static_cast<std::size_t>(at)]) & 0xC0) != 0x80;
}

// Where the cut must lie: KWNDX_SEARCH_TEXT_MAX bytes with the match in
// their middle, narrowed to the whole characters in them.
std::pair<std::int64_t, std::int64_t> expected_cut(const std::string& line) {
    auto match = static_cast<std::int64_t>(line.find(WORD));
    std::int64_t from = match - (MOST - static_cast<std::int64_t>(WORD.size())) / 2;
    std::int64_t to = from + MOST;
    while (!boundary(line, from)) ++from;
    while (!boundary(line, to)) --to;
    return {from, to};
}

// Characters of two, three and four bytes all along the line, with 0 to 3
// ASCII bytes before the word: wherever the cut's ends fall, it holds whole
// characters, as many as fit.
TEST(LongLineSearch, TheCutHoldsWholeCharactersAroundTheMatch) {
    const char* const characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const char* character : characters) {
        std::string run;
        while (run.size() < 700000) run += character;
        for (int ascii = 0; ascii < 4; ++ascii) {
            std::string line = run + std::string(static_cast<std::size_t>(ascii), 'x') + WORD + " " + run;
            Cut cut = cut_of(line);
            auto [from, to] = expected_cut(line);
            EXPECT_EQ(cut.offset, from) << std::strlen(character) << " bytes, " << ascii << " before";
            EXPECT_EQ(static_cast<std::int64_t>(cut.text.size()), to - from)
                << std::strlen(character) << " bytes, " << ascii << " before";
        }
    }
}

// A character that ends exactly where the cut ends is kept: the cut is the
// whole KWNDX_SEARCH_TEXT_MAX bytes.
TEST(LongLineSearch, ACharacterEndingAtTheCutsEndIsKept) {
    std::string run;
    while (run.size() < 700000) run += "\xC3\xA9";
    std::string line = run + "xx " + WORD + " xx" + run;
    auto [from, to] = expected_cut(line);
    ASSERT_EQ(to - from, MOST); // both ends fall between characters
    Cut cut = cut_of(line);
    EXPECT_EQ(cut.offset, from);
    EXPECT_EQ(static_cast<std::int64_t>(cut.text.size()), MOST);
}

// The word across a window's seam, at every place across it: the cut is
// centred on the match, not on the window's start.
TEST(LongLineSearch, AMatchAcrossAWindowsSeamIsCentredOnItself) {
    constexpr std::size_t WINDOW = 65536;
    // The walk hands the text on in chunks of the window less what the scan
    // holds back for a keyword line.
    constexpr auto CHUNK =
        static_cast<std::size_t>(static_cast<std::int64_t>(WINDOW) - scan_window::PIECE - scan_window::LOOKAHEAD);
    for (std::size_t before = 1; before < WORD.size(); ++before) {
        std::size_t seam = 20 * CHUNK - 8; // a seam of the chunks, from the line's start
        std::string line = std::string(seam - before, 'a') + WORD + std::string(2 * MOST, 'b');
        Cut cut = cut_of(line, WINDOW);
        auto match = static_cast<std::int64_t>(seam - before);
        EXPECT_EQ(cut.offset, match - (MOST - static_cast<std::int64_t>(WORD.size())) / 2) << before;
        EXPECT_EQ(cut.text.size(), static_cast<std::size_t>(MOST)) << before;
    }
}

} // namespace
