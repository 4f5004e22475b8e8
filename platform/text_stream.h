// Buffered text-mode output over a file descriptor.
//
// Every LF byte put into a text stream is stored as CR LF, the way the help
// viewer and the console expect it. Bytes are buffered and written with as
// few system calls as possible; the first failure of write() or close() is
// remembered in the stream so that the caller can report it once, at the end.
#pragma once

#include <cstddef>
#include <cstdint>

// Large enough that a page of help, tens of megabytes, goes out in few
// system calls.
constexpr std::size_t TEXT_STREAM_BUFFER_SIZE = std::size_t{64} * 1024;

struct TextStream {
    int fd = -1;
    bool text_mode = true;              // LF is stored as CR LF
    bool interactive = false;           // the descriptor is a terminal
    bool failed = false;                // a write, flush or close went wrong
    int error = 0;                      // errno of that first failure
    std::size_t used = 0;               // bytes waiting in buffer
    unsigned char last_written[2] = {}; // the last two bytes flushed, the latest second
    unsigned char buffer[TEXT_STREAM_BUFFER_SIZE] = {};
};

void text_stream_attach(TextStream& stream, int fd);

// The same stream without the translation: every byte goes out as put,
// for the plain LF lines of an ordinary Linux command.
void text_stream_attach_plain(TextStream& stream, int fd);

// Writes all `length` bytes, as many write() calls as it takes; false on
// the first that fails, with errno set.
bool write_fully(int fd, const unsigned char* bytes, std::size_t length);

// Writes out what is buffered; returns false if the stream has failed.
bool text_flush(TextStream& stream);

// Flushes only when the stream is a terminal, so that a progress line shows
// as it is produced there while redirected output stays fully buffered.
void text_flush_if_interactive(TextStream& stream);

// Flushes and closes the descriptor; returns false if the stream has failed
// at any point of its life.
bool text_close(TextStream& stream);

// Remembers the first failure, with its errno.
void text_mark_failed(TextStream& stream, int error);

void text_put_bytes(TextStream& stream, const char* bytes, std::size_t length);
void text_put_string(TextStream& stream, const char* text);
void text_put_decimal(TextStream& stream, std::int64_t value);

// Whether what the stream has flushed ends a line, so that the next text
// on the same terminal starts at the left margin of a line of its own: it
// wrote nothing, or its last byte was an LF, or the pair LF CR with which
// kwndx's console messages break lines.
bool text_at_line_start(const TextStream& stream);

inline void text_put_byte(TextStream& stream, unsigned char byte) {
    // Room for the CR LF pair that one LF becomes.
    if (stream.used + 2 > TEXT_STREAM_BUFFER_SIZE) text_flush(stream);
    if (byte == '\n' && stream.text_mode) stream.buffer[stream.used++] = '\r';
    stream.buffer[stream.used++] = byte;
}
