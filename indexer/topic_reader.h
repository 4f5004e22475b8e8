// Reading a message file at the offsets an index gives, as a help viewer
// does: no fresh scan, only the pieces around and after a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "index_reader.h"

// Receives a topic's text, a piece at a time.
using TopicSink = void (*)(const unsigned char* bytes, std::size_t length, void* context);

// The first entry whose keyword is exactly `keyword`, as a lookup finds
// it, or -1.
int find_entry(const IndexReading& index, const char* keyword);

// Whether `keyword` equals `wanted` ignoring case, or starts with it: what
// a person who mistyped a keyword may have meant.
bool keyword_resembles(const char* keyword, const char* wanted);

// The title of the topic at `position`: the apostrophe piece that ends
// there and directly follows a keyword line, without its apostrophe and
// its line end; empty when the position skipped no title. False, with
// errno set, when the file cannot be read.
bool read_title(int fd, std::int64_t position, std::string& title);

// Hands `sink` the topic's text: the pieces from `position` up to the next
// piece that holds a marker, or the end of the file. False, with errno
// set, when the file cannot be read.
bool read_topic(int fd, std::int64_t position, TopicSink sink, void* context);
