// What UTF-8 is, for the filter and the shell quoting.
#pragma once

#include <cstddef>

// What a lead byte begins: how many continuation bytes it needs, and the
// range the first of them must lie in so that no overlong form and no
// surrogate gets through. False for a byte that begins no sequence.
bool utf8_lead(unsigned char lead, std::size_t& needed, unsigned char& low, unsigned char& high);

// The bytes of the sequence `lead` begins, by utf8_lead(); 1 for a byte
// that begins none (ASCII, or a byte no sequence begins with).
std::size_t utf8_sequence_length(unsigned char lead);

// Whether `byte` continues a sequence (10xxxxxx): a piece of text cut
// there would cut a character.
inline bool utf8_continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid sequence that begins at `bytes` (ASCII is 1),
// or 0 when it is not valid or not complete within `length`.
std::size_t utf8_valid_length(const unsigned char* bytes, std::size_t length);

// Whether the `length` bytes are UTF-8 throughout.
bool utf8_valid(const unsigned char* bytes, std::size_t length);

// Whether the `length` bytes are one of the bidirectional controls, which
// make a name read otherwise than it is: U+200E, U+200F, U+202A to U+202E
// and U+2066 to U+2069.
bool utf8_is_bidi_control(const unsigned char* bytes, std::size_t length);
