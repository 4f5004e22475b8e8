// The editor's buffer (UTF-8) in the help's character set, as kwndx will
// meet the file once it is saved: the bytes, and where each byte of them
// came from in the buffer, so that what the library finds in the bytes is
// shown at its place in the buffer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct EncodedBuffer {
    std::string bytes;
    // For each byte of `bytes` (and one past the last), the byte offset
    // in the buffer of the character it belongs to.
    std::vector<std::size_t> from;
    // Where a character of the buffer has no place in the set (written as
    // '?'), the first such places.
    std::vector<std::size_t> unwritable;
};

// The buffer in `charset`; false where iconv does not know the set.
bool encode_buffer(const std::string& text, const char* charset, EncodedBuffer& encoded);

// Bytes of the help's set as UTF-8 (a keyword the library found), or the
// bytes as they are where they cannot be converted.
std::string decoded_from(const std::string& bytes, const char* charset);
