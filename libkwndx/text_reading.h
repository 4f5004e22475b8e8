// A topic's text as it is read: what a reading holds, and how its topic
// is found and walked in the message file, for the calls that read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "libkwndx/help_handle.h"
#include "platform/byte_reader.h"
#include "platform/printer.h"

// The window in which a topic's end is found. A topic that fits in it
// is read once: its bytes are served from there.
constexpr std::size_t TOPIC_WINDOW_SIZE = std::size_t{64} * 1024;

// The output path's state, for a reading that converts or filters.
struct Conversion {
    Printer printer;
    TextStream out; // holds what the path made, never written to a file
    bool finished = false;
    std::size_t taken = 0; // of out's buffer, handed to the caller
};

struct kwndx_text {
    kwndx_help* help = nullptr; // held until the text is closed
    int entry = -1;
    int fd = -1;
    std::int64_t next = 0; // the next byte of the topic to read
    // Where this reading stops: a seek's end, else the topic's (-1: the
    // topic's end, not found yet).
    std::int64_t end = 0;
    std::int64_t topic_start = 0;
    std::int64_t topic_end = 0; // -1 while a reading of KWNDX_TEXT_OPEN_END has not found it
    // With the end not found yet: the bytes before `scanned` (where a piece
    // begins) are the topic's, walked as the text is read.
    std::int64_t scanned = 0;
    // How the reading converts, to start it afresh at a seek.
    std::string charset; // "" for none
    unsigned flags = 0;
    // The topic's first bytes as its end was found: [window_start,
    // window_start + window_length) of the file.
    std::int64_t window_start = 0;
    std::size_t window_length = 0;
    // The topic's end as the index tells it, once asked (-2 before, -1
    // where the index cannot tell): a range within it is read at once, and
    // the walk, when it meets the end, must meet it there.
    std::int64_t indexed_end = -2;
    // The file as it was when the text was opened: a read after it changed
    // gives KWNDX_ERROR_STALE, never a mix of two versions.
    ByteReader watch;
    std::unique_ptr<Conversion> conversion;
    unsigned char window[TOPIC_WINDOW_SIZE];
};

// A reading that trusts the index: its entry is read where the index says,
// unchecked (KWNDX_TEXT_AS_INDEXED).
bool trusts_index(const kwndx_text& text);

// Finds the entry's topic for `text`: checked (unless the reading trusts
// the index), its start, and its end where the reading needs it found at
// once, with its first bytes in the reading's window. A kwndx_code.
int find_topic(const kwndx_help& help, int entry, kwndx_text& text);

// Walks the topic of a reading whose end is not found yet on from where
// it stands, a window at a time, as far as its whole pieces go or to the
// topic's end, the window then holding the bytes read. A kwndx_code.
int walk_on(kwndx_text& text);
