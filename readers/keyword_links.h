// The one rule for a link, which the viewer underlines and follows, the
// page makes an <a href>, and the JSON list names: a whole keyword in a
// topic's text. A word that is a keyword, its bytes exactly (in the same
// case), of two bytes or more in the file, with no word byte (a letter,
// a digit, '_', or a byte of a character beyond ASCII) just before or
// after it; where several keywords begin at one place, the longest.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Whether a byte is part of a word, for the rule above.
bool is_word_byte(unsigned char byte);

// A hash of strings that finds a string_view as well.
struct LinkWordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
};

// The keywords a text may link to, by entry, as the text shows them.
struct KeywordLinks {
    std::vector<std::string> keywords; // by entry, as the text shows them
    // The keywords that can be links: those of word bytes alone by their
    // bytes (the first entry of each), found as the whole word at a place;
    // the others (a blank, a '<' in them) by their first byte.
    std::unordered_map<std::string, int, LinkWordHash, std::equal_to<>> words;
    std::vector<int> starting_with[256];
    bool can_start[256] = {}; // a byte some keyword that can be a link begins with
    std::size_t longest = 0;  // the longest keyword's bytes, as shown
};

// Adds the next entry: its keyword as the text shows it, and its length
// in the file (one byte is too short to be a link).
void add_link_keyword(KeywordLinks& links, const std::string& shown, std::size_t file_bytes);

// Empty again, for a help opened again.
void clear_link_keywords(KeywordLinks& links);

// The entry whose keyword is the link that begins at `text[at]`, or -1:
// the keyword's first entry, as a lookup answers a keyword named twice.
// `text` holds `length` bytes; the byte before `text[at]` is text[at - 1],
// or, at 0, is a word byte where `word_before`. A keyword that ends with
// the bytes is taken as whole: a caller that reads on keeps `longest`
// bytes back.
int link_at(const KeywordLinks& links, const unsigned char* text, std::size_t length, std::size_t at, bool word_before);

// A text read in pieces, looked through for links as it comes: each piece
// of text and each link goes to the callbacks in the text's order; the
// last bytes of a piece wait for the next where a keyword could go on in
// it. The link's entry is the keyword's first, as link_at() gives it.
struct LinkScan {
    const KeywordLinks* links = nullptr;
    void (*text)(const unsigned char* bytes, std::size_t length, void* context) = nullptr;
    void (*link)(int entry, const unsigned char* bytes, std::size_t length, void* context) = nullptr;
    void* context = nullptr;
    // The bytes keywords begin with, where they are few, for a scan 16
    // bytes at a time (readers of the rest look at links->can_start)
    unsigned char starts[8] = {};
    int start_count = 0;      // -1: too many for it
    std::string held;         // bytes that wait for the next piece
    bool word_before = false; // the byte before `held` is a word byte
};
void start_link_scan(LinkScan& scan, const KeywordLinks& links);
void scan_for_links(LinkScan& scan, const unsigned char* bytes, std::size_t length);
// The text's end: what waited is looked through and passed on.
void finish_link_scan(LinkScan& scan);
