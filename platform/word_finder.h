// Finding a word in bytes, ASCII letters in either case, at about the
// speed memchr finds one byte: a prefilter looks for the word's rarest
// byte (both cases of a letter at once, 32 bytes a step where the
// processor has AVX2), and only where it is found is the whole word
// compared.
#pragma once

#include <cstddef>
#include <string>

struct WordFinder {
    std::string word;       // in lower case
    std::size_t anchor = 0; // the index of its rarest byte
    unsigned char anchor_lower = 0;
    unsigned char anchor_upper = 0;
};

// Prepares to find `word` (not empty).
void word_finder_set(WordFinder& finder, const char* word, std::size_t length);

// The first match that begins at or after `from` and lies wholly within
// [0, length) of `bytes`, as its offset, or -1 for none.
long long word_finder_next(const WordFinder& finder, const unsigned char* bytes, std::size_t length, std::size_t from);
