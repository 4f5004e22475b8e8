// The search's finder: ASCII letters in either case, the first match at or
// after a place, and the same answers where its candidates keep almost
// matching and it searches the line in linear time instead.
#include <gtest/gtest.h>

#include <string>

#include "platform/word_finder.h"

namespace {

long long find(const std::string& text, const std::string& word, std::size_t from = 0) {
    WordFinder finder;
    word_finder_set(finder, word.data(), word.size());
    return word_finder_next(finder, reinterpret_cast<const unsigned char*>(text.data()), text.size(), from);
}

TEST(WordFinder, FindsTheFirstMatchInEitherCase) {
    struct Case {
        std::string text;
        std::string word;
        std::size_t from;
        long long found;
    } cases[] = {
        {"The printer port", "PRINTER", 0, 4},
        {"the THE tHe", "the", 1, 4},
        {"the", "the", 1, -1},
        {"th", "the", 0, -1},
        {"a needle at the end: neeDLE", "needle", 3, 21},
        {"@@ONE", "@@", 0, 0},
        {"caf\x82 caf\x82", "CAF\x82", 1, 5}, // bytes past ASCII match as they are
        {std::string(1000, 'x') + std::string(50, 'x') + "y", std::string(50, 'x') + "y", 0, 1000},
        {std::string(300, 'x') + "\n" + std::string(60, 'x') + "y", std::string(60, 'x') + "y", 0, 301},
        {std::string(3000, 'x'), std::string(100, 'x') + "y", 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.text, c.word, c.from), c.found) << c.word.substr(0, 20);
}

} // namespace
