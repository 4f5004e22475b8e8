/*
 * Cuts a stream of bytes into messages and writes messages back. Reads come in chunks that need
 * not end where a message does, so FrameReader::pending carries the surplus from one call to the
 * next, and both readers take messages off its front. read_message waits for input, while
 * buffered_message looks only at what has come, so a caller can block for one message and then
 * collect the others that came with it.
 */
#include "kwndx-lsp/lsp_framing.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t READ_STEP = 65536;

// More bytes from the descriptor onto `pending`; false at the end.
bool read_more(FrameReader& reader) {
    char step[READ_STEP];
    for (;;) {
        ssize_t got = read(reader.fd, step, sizeof step);
        if (got < 0 && errno == EINTR) continue;
        // A signal only repeats the read, but the end of the input and a read error both come back
        // as false, which read_message reports as END.
        if (got <= 0) return false;
        reader.pending.append(step, static_cast<std::size_t>(got));
        return true;
    }
}

// The value of a "Content-Length:" line of the header, or -1.
long long content_length(const std::string& header) {
    std::size_t at = 0;
    long long length = -1;
    while (at < header.size()) {
        std::size_t end = header.find("\r\n", at);
        if (end == std::string::npos) end = header.size();
        std::string line = header.substr(at, end - at);
        static constexpr char NAME[] = "content-length:";
        if (line.size() > sizeof NAME - 1 && strncasecmp(line.c_str(), NAME, sizeof NAME - 1) == 0) {
            const char* digits = line.c_str() + sizeof NAME - 1;
            while (*digits == ' ' || *digits == '\t') ++digits;
            char* after = nullptr;
            errno = 0;
            long long value = std::strtoll(digits, &after, 10);
            bool whole = after != digits && errno == 0 && value >= 0;
            while (whole && (*after == ' ' || *after == '\t')) ++after;
            // The last such line of the header decides. Only blanks may stand around the digits:
            // "12 " gives 12, while "12x", a negative number or one too large for a long long
            // gives -1.
            length = whole && *after == '\0' ? value : -1;
        }
        at = end + 2;
    }
    return length;
}

} // namespace

Framed read_message(FrameReader& reader, std::string& body) {
    std::size_t header_end = 0;
    while ((header_end = reader.pending.find("\r\n\r\n")) == std::string::npos) {
        // A header is a few short lines: one that runs on is no header.
        if (reader.pending.size() > 8192) {
            reader.pending.clear();
            return Framed::BAD_HEADER;
        }
        if (!read_more(reader)) return Framed::END;
    }
    long long length = content_length(reader.pending.substr(0, header_end));
    // The header leaves pending before its length is judged, so that after BAD_HEADER the next
    // call starts beyond it and does not meet it again.
    reader.pending.erase(0, header_end + 4);
    if (length < 0) return Framed::BAD_HEADER;
    auto wanted = static_cast<std::size_t>(length);
    if (wanted > LARGEST_MESSAGE) {
        // Read through, never held: the next message starts after it.
        while (wanted > 0) {
            if (reader.pending.empty() && !read_more(reader)) return Framed::END;
            std::size_t dropped = std::min(wanted, reader.pending.size());
            reader.pending.erase(0, dropped);
            wanted -= dropped;
        }
        return Framed::TOO_LARGE;
    }
    while (reader.pending.size() < wanted)
        if (!read_more(reader)) return Framed::END;
    body = reader.pending.substr(0, wanted);
    reader.pending.erase(0, wanted);
    return Framed::MESSAGE;
}

// On false pending is left untouched, so read_message meets the same bytes later. The size test
// cannot wrap below zero, since the blank line's four bytes were found in pending.
bool buffered_message(FrameReader& reader, std::string& body) {
    std::size_t header_end = reader.pending.find("\r\n\r\n");
    if (header_end == std::string::npos) return false;
    long long length = content_length(reader.pending.substr(0, header_end));
    // A header that cannot be read, or a body not all here: the blocking
    // read deals with it, in order.
    if (length < 0 || static_cast<std::size_t>(length) > LARGEST_MESSAGE ||
        reader.pending.size() - header_end - 4 < static_cast<std::size_t>(length))
        return false;
    body = reader.pending.substr(header_end + 4, static_cast<std::size_t>(length));
    reader.pending.erase(0, header_end + 4 + static_cast<std::size_t>(length));
    return true;
}

bool write_message(int fd, const std::string& body) {
    std::string whole = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t done = 0;
    while (done < whole.size()) {
        // A write may take only part of the message, as a pipe can, so the loop goes on from the
        // bytes already done.
        ssize_t wrote = write(fd, whole.data() + done, whole.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}
