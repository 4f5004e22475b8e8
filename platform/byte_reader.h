// Buffered raw input over a file descriptor.
//
// The reader holds a window of the file in caller-supplied storage:
// data[0, length) are the bytes at file offsets [base, base + length).
// Offsets are counted over every byte read, never asked of the file, so a
// pipe gets the same offsets as a regular file.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteReader {
    int fd = -1;
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
    std::int64_t base = 0;
    bool at_end = false; // read() has reported the end of the file
    // Reads at the offsets themselves (pread), leaving the descriptor's own
    // offset alone: many readers may then share one descriptor.
    bool positioned = false;
    // The whole input lies in memory (data, never written): taking bytes
    // moves the window along it, with nothing copied or read.
    bool in_memory = false;
    int error = 0; // errno of a failed read, 0 while none has failed
    // A file watched for a change while it is read (its size and time of
    // last change, as byte_reader_watch() found them): a read after it
    // changed fails with FILE_CHANGED, so that bytes of two versions of
    // the file are never handed on as one.
    bool watched = false;
    std::int64_t watched_size = 0;
    std::int64_t watched_seconds = 0;
    long watched_nanoseconds = 0;
};

void byte_reader_attach(ByteReader& reader, int fd, unsigned char* storage, std::size_t capacity);

// A reader over `length` bytes that lie in memory, the whole input: they
// are read where they are, and never written.
void byte_reader_attach_memory(ByteReader& reader, const unsigned char* bytes, std::size_t length);

// The same, reading with pread from `offset` of a file that can seek.
void byte_reader_attach_at(ByteReader& reader, int fd, std::int64_t offset, unsigned char* storage,
                           std::size_t capacity);

// Watches the file from now on: every read is followed by a look at the
// file's size and time of last change. False, with errno set, when the
// file cannot tell them.
bool byte_reader_watch(ByteReader& reader);

// Whether a watched file is still as it was when watching began; sets
// error to FILE_CHANGED (or errno) when not.
bool byte_reader_unchanged(ByteReader& reader);

// Drops data[0, keep_from), moves the rest to the front of the storage and
// reads once into the room behind it. Sets at_end or error as read() says.
void byte_reader_refill(ByteReader& reader, std::size_t keep_from);

// Closes the descriptor; returns false if close() failed.
bool byte_reader_close(ByteReader& reader);
