// The search's finder: ASCII letters in either case, the first match at or
// after a place, and the same answers where its candidates keep almost
// matching and it searches the line in linear time instead.
#include <gtest/gtest.h>

#include <cstdint>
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

// The naive answer: the first start at or after `from` whose bytes are the
// word's, ignoring ASCII case.
long long naive(const std::string& text, const std::string& word, std::size_t from) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t start = from; start + word.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < word.size() && lower(text[start + i]) == lower(word[i])) ++i;
        if (i == word.size()) return static_cast<long long>(start);
    }
    return -1;
}

// The prefilter on two bytes (AVX2) and the one on the rarest byte alone
// give the naive answers from every place, for words of 1, 2, 3 and 40
// bytes in mixed case, over texts whose matches fall across the 32-byte
// steps and at their ends, as the search's reads end anywhere.
TEST(WordFinder, BothPrefiltersGiveTheNaiveAnswers) {
    std::uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1103515245U + 12345U, (seed >> 16) & 0x7FFF; };
    const char alphabet[] = "tThHeE aAnN\n";
    for (std::size_t size : {1U, 2U, 3U, 40U}) {
        for (std::size_t length : {31U, 64U, 97U, 200U, 1031U}) {
            std::string text(length, ' ');
            for (char& c : text) c = alphabet[next() % (sizeof alphabet - 1)];
            std::string word(size, ' ');
            for (char& c : word) c = alphabet[next() % 6];
            // Copies of the word, in changed case, across the steps.
            for (std::size_t at = next() % 7; at + size <= length; at += 29 + next() % 40) {
                for (std::size_t i = 0; i < size; ++i) {
                    char c = word[i];
                    text[at + i] = (next() & 1) != 0 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                }
            }
            WordFinder paired;
            word_finder_set(paired, word.data(), word.size());
            WordFinder single = paired;
            single.paired = false;
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            for (std::size_t from = 0; from <= length; ++from) {
                long long expected = naive(text, word, from);
                EXPECT_EQ(word_finder_next(paired, bytes, length, from), expected)
                    << size << " " << length << " " << from;
                EXPECT_EQ(word_finder_next(single, bytes, length, from), expected)
                    << size << " " << length << " " << from;
            }
        }
    }
}

// A word far between, as most words of a help are: the steps that pass
// over many starts at once (no candidate in them) miss none, wherever in
// a step the next copy lies.
TEST(WordFinder, AWordFarBetweenIsFoundWhereverItFalls) {
    for (const std::string word : {"zebra", "qz", "VELLMARCH"}) {
        std::string text(3000, 'x');
        for (std::size_t at = 70; at + word.size() <= text.size(); at += 173) text.replace(at, word.size(), word);
        WordFinder finder;
        word_finder_set(finder, word.data(), word.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t from = 0; from <= text.size(); ++from)
            ASSERT_EQ(word_finder_next(finder, bytes, text.size(), from), naive(text, word, from))
                << word << " " << from;
    }
}

} // namespace
