// The protocol's framing over a pair of descriptors: a header of
// "Content-Length: N" lines, a blank line, then N bytes of JSON.
#pragma once

#include <cstddef>
#include <string>

// The largest message taken at the start: one past it is read through and
// refused. The server makes it room for its largest document.
constexpr std::size_t LARGEST_MESSAGE = std::size_t{64} << 20;

enum class Framed { MESSAGE, BAD_HEADER, TOO_LARGE, END };

// Reads the next message's body from `fd` into `body`. BAD_HEADER where
// a header is refused (no length that can be read, lines that do not end
// in CR LF, over 8 KiB): it is passed over, with its body where its length
// is known, and the next "Content-Length:" begins a header again, so that
// the next good message is read. TOO_LARGE where it says more than
// `largest` (the bytes are read and dropped; `refused` says how many), END
// at the end of the input or on a read error.
struct FrameReader {
    int fd = 0;
    std::size_t largest = LARGEST_MESSAGE;
    std::size_t refused = 0;  // the length of the last message refused as too large
    std::string pending;      // bytes read past the last message
    std::size_t skipping = 0; // bytes of a refused message's body still to drop
};
Framed read_message(FrameReader& reader, std::string& body);

// A whole message that is already read (in `pending`), without waiting
// for more: false where there is none.
bool buffered_message(FrameReader& reader, std::string& body);

// Writes one message to `fd`, whole; false where it cannot be written.
bool write_message(int fd, const std::string& body);
