/*
 * Slides a window of bytes over a descriptor or a block of memory. An attach function sets the
 * source and starting offset, and byte_reader_refill() then drops consumed bytes and advances base
 * by as many. Watching is optional and comes after attaching, since attaching clears it. Errors
 * stay in the reader: once one is set, later refills still drop bytes but read no more.
 */
#include "platform/byte_reader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/reasons.h"

void byte_reader_attach(ByteReader& reader, int fd, unsigned char* storage, std::size_t capacity) {
    reader.fd = fd;
    reader.data = storage;
    reader.capacity = capacity;
    reader.length = 0;
    reader.base = 0;
    reader.at_end = false;
    reader.error = 0;
    reader.positioned = false;
    reader.watched = false;
}

void byte_reader_attach_memory(ByteReader& reader, const unsigned char* bytes, std::size_t length) {
    reader = ByteReader{};
    // Never written through: refills move along it (in_memory).
    reader.data = const_cast<unsigned char*>(bytes);
    reader.capacity = reader.length = length;
    // The window already holds the whole input, so no refill has to discover the end.
    reader.at_end = true;
    reader.in_memory = true;
}

void byte_reader_attach_at(ByteReader& reader, int fd, std::int64_t offset, unsigned char* storage,
                           std::size_t capacity) {
    byte_reader_attach(reader, fd, storage, capacity);
    // Set after the plain attach, which resets both fields.
    reader.base = offset;
    reader.positioned = true;
}

bool byte_reader_watch(ByteReader& reader) {
    struct stat now {};
    if (fstat(reader.fd, &now) != 0) return false;
    reader.watched = true;
    reader.watched_size = now.st_size;
    reader.watched_seconds = now.st_mtim.tv_sec;
    reader.watched_nanoseconds = now.st_mtim.tv_nsec;
    return true;
}

bool byte_reader_unchanged(ByteReader& reader) {
    // An earlier error is kept, not replaced by FILE_CHANGED.
    if (!reader.watched || reader.error != 0) return reader.error == 0;
    struct stat now {};
    if (fstat(reader.fd, &now) != 0) {
        reader.error = errno;
    } else if (now.st_size != reader.watched_size || now.st_mtim.tv_sec != reader.watched_seconds ||
               now.st_mtim.tv_nsec != reader.watched_nanoseconds) {
        reader.error = FILE_CHANGED;
    }
    return reader.error == 0;
}

void byte_reader_refill(ByteReader& reader, std::size_t keep_from) {
    if (reader.in_memory) {
        reader.data += keep_from;
        reader.capacity -= keep_from;
        reader.length -= keep_from;
        reader.base += static_cast<std::int64_t>(keep_from);
        return;
    }
    // keep_from must not exceed length, or this unsigned subtraction wraps.
    std::size_t kept = reader.length - keep_from;
    if (kept > 0 && keep_from > 0) std::memmove(reader.data, reader.data + keep_from, kept);
    reader.base += static_cast<std::int64_t>(keep_from);
    reader.length = kept;
    // A full window with nothing dropped returns here with neither at_end nor error set, so a
    // caller must drop bytes to make progress.
    if (reader.at_end || reader.error != 0 || kept == reader.capacity) return;
    for (;;) {
        std::size_t room = reader.capacity - kept;
        // With capacity 8, length 8, base 100 and keep_from 6, two bytes are kept, base becomes
        // 106, and pread asks for 6 bytes at offset 108.
        ssize_t got = reader.positioned
                          ? pread(reader.fd, reader.data + kept, room, reader.base + static_cast<std::int64_t>(kept))
                          : read(reader.fd, reader.data + kept, room);
        if (got > 0) {
            reader.length += static_cast<std::size_t>(got);
        } else if (got == 0) {
            reader.at_end = true;
        } else if (errno == EINTR) {
            continue;
        } else {
            reader.error = errno;
        }
        // Bytes read after the file changed are not handed on.
        if (!byte_reader_unchanged(reader)) reader.length = kept;
        return;
    }
}

bool byte_reader_close(ByteReader& reader) {
    if (reader.fd < 0) return true;
    bool closed = close(reader.fd) == 0;
    // Cleared even when close() fails, so a second call cannot close a descriptor number that has
    // since been reused.
    reader.fd = -1;
    return closed;
}
