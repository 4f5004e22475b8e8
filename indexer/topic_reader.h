// Reading a message file at the offsets an index gives, as a help viewer
// does: no fresh scan, only the pieces from a position on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_reader.h"

// Receives a topic's text, a piece at a time.
using TopicSink = void (*)(const unsigned char* bytes, std::size_t length, void* context);

// Whether `keyword` equals `wanted` ignoring ASCII case, or starts with it:
// what a person who mistyped a keyword may have meant.
bool keyword_resembles(const char* keyword, const char* wanted);

// Hands `sink` the topic's text: the pieces from `position` up to the next
// piece that holds a marker, or the end of the file, `size` bytes long. A
// DOS end-of-file byte (1Ah) that is the file's last byte is not text.
// False, with errno set, when the file cannot be read.
bool read_topic(int fd, std::int64_t position, std::int64_t size, TopicSink sink, void* context);
