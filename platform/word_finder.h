// Finding a word in bytes, ASCII letters in either case, at about the
// speed memchr finds one byte: a prefilter looks for the word's rarest
// byte, and with AVX2 its two rarest at their places (both cases of a
// letter at once, 32 bytes a step), and only where they are found is the
// whole word compared.
#pragma once

#include <cstddef>
#include <string>

struct WordFinder {
    std::string word;       // in lower case
    std::size_t anchor = 0; // the index of its rarest byte
    unsigned char anchor_lower = 0;
    unsigned char anchor_upper = 0;
    // A word of two bytes or more: its second rarest byte, at another
    // index. Where the processor has AVX2, a candidate must hold both at
    // their places, 32 candidates a step: "the" stops at "th" and "he"
    // together, not at every 'h'.
    bool paired = false;
    std::size_t second = 0;
    unsigned char second_lower = 0;
    unsigned char second_upper = 0;
};

// Prepares to find `word` (not empty).
void word_finder_set(WordFinder& finder, const char* word, std::size_t length);

// The first match that begins at or after `from` and lies wholly within
// [0, length) of `bytes`, as its offset, or -1 for none.
long long word_finder_next(const WordFinder& finder, const unsigned char* bytes, std::size_t length, std::size_t from);
