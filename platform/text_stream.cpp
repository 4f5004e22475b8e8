/*
 * Collects output in the stream's own buffer and hands it to the descriptor when the buffer fills,
 * on a flush, or at close. Strings and decimals go through text_put_bytes(), which copies runs and
 * leaves each LF to text_put_byte(). A failed write marks the stream; later flushes then discard
 * their bytes, and text_close() reports the outcome. Attaching resets this state, dropping
 * whatever was still buffered.
 */
#include "platform/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>

void text_stream_attach(TextStream& stream, int fd) {
    stream.fd = fd;
    stream.text_mode = true;
    // Memory (no descriptor) is never a terminal: no system call asks.
    stream.interactive = fd >= 0 && isatty(fd) == 1;
    stream.failed = false;
    stream.error = 0;
    stream.used = 0;
    stream.last_written[0] = stream.last_written[1] = 0;
}

void text_stream_attach_plain(TextStream& stream, int fd) {
    text_stream_attach(stream, fd);
    stream.text_mode = false;
}

bool write_fully(int fd, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO; // no progress: treat it as a device error
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool text_flush(TextStream& stream) {
    if (stream.used > 0) {
        // A one-byte flush keeps the earlier last byte as the one before: LF flushed alone, then
        // CR alone, leaves the pair LF CR.
        stream.last_written[0] = stream.used >= 2 ? stream.buffer[stream.used - 2] : stream.last_written[1];
        stream.last_written[1] = stream.buffer[stream.used - 1];
        // After a failure the rest is dropped: the stream is already lost.
        if (!stream.failed && !write_fully(stream.fd, stream.buffer, stream.used)) text_mark_failed(stream, errno);
        stream.used = 0;
    }
    return !stream.failed;
}

void text_flush_if_interactive(TextStream& stream) {
    if (stream.interactive) text_flush(stream);
}

bool text_close(TextStream& stream) {
    // A second close, or one on a memory stream, makes no system call and leaves any buffered
    // bytes unwritten.
    if (stream.fd < 0) return !stream.failed;
    text_flush(stream);
    if (close(stream.fd) != 0) text_mark_failed(stream, errno);
    stream.fd = -1;
    return !stream.failed;
}

void text_mark_failed(TextStream& stream, int error) {
    // A close() error after a failed write leaves the write's errno in place.
    if (stream.failed) return;
    stream.failed = true;
    stream.error = error;
}

void text_put_bytes(TextStream& stream, const char* bytes, std::size_t length) {
    // Runs without an LF are copied whole; only an LF needs its CR.
    while (length > 0) {
        std::size_t run = length;
        if (stream.text_mode) {
            const void* lf = std::memchr(bytes, '\n', length);
            if (lf != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
        }
        std::size_t copied = 0;
        while (copied < run) {
            // The flush empties the buffer even after a failure, so `take` is at least 1 and the
            // loop ends.
            if (stream.used == TEXT_STREAM_BUFFER_SIZE) text_flush(stream);
            std::size_t take = std::min(run - copied, TEXT_STREAM_BUFFER_SIZE - stream.used);
            std::memcpy(stream.buffer + stream.used, bytes + copied, take);
            stream.used += take;
            copied += take;
        }
        // For "a\nb" in text mode the run is 1 byte, text_put_byte() stores CR LF, `done` is 2,
        // and "b" is left for the next round.
        if (run < length) text_put_byte(stream, '\n');
        std::size_t done = run < length ? run + 1 : run;
        bytes += done;
        length -= done;
    }
}

bool text_at_line_start(const TextStream& stream) {
    unsigned char before = stream.last_written[0];
    unsigned char last = stream.last_written[1];
    // Zero is what attaching sets. Bytes still in the buffer do not count here, so flush first.
    return last == 0 || last == '\n' || (last == '\r' && before == '\n');
}

void text_put_string(TextStream& stream, const char* text) { text_put_bytes(stream, text, std::strlen(text)); }

void text_put_decimal(TextStream& stream, std::int64_t value) {
    // The longest, -9223372036854775808, takes 20 characters; to_chars() adds no terminator, so
    // the length is passed on.
    char digits[24];
    // Every value of the range, the most negative too, fits.
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_put_bytes(stream, digits, static_cast<std::size_t>(end - digits));
}
