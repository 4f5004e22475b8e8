#include "kwndx-lsp/lsp_framing.h"

#include <algorithm>
#include <cctype>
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

constexpr char LENGTH_NAME[] = "content-length:";
constexpr std::size_t LENGTH_NAME_SIZE = sizeof LENGTH_NAME - 1;
// A header is a few short lines: one that runs on is no header.
constexpr std::size_t LONGEST_HEADER = 8192;

// The value of a "Content-Length:" line of the header (digits alone), or -1.
long long content_length(const std::string& header) {
    std::size_t at = 0;
    long long length = -1;
    while (at < header.size()) {
        std::size_t end = header.find("\r\n", at);
        if (end == std::string::npos) end = header.size();
        std::string line = header.substr(at, end - at);
        if (line.size() > LENGTH_NAME_SIZE && strncasecmp(line.c_str(), LENGTH_NAME, LENGTH_NAME_SIZE) == 0) {
            const char* digits = line.c_str() + LENGTH_NAME_SIZE;
            while (*digits == ' ' || *digits == '\t') ++digits;
            char* after = nullptr;
            errno = 0;
            long long value =
                std::isdigit(static_cast<unsigned char>(*digits)) != 0 ? std::strtoll(digits, &after, 10) : -1;
            bool whole = after != nullptr && after != digits && errno == 0 && value >= 0;
            while (whole && (*after == ' ' || *after == '\t')) ++after;
            length = whole && *after == '\0' ? value : -1;
        }
        at = end + 2;
    }
    return length;
}

// Where "Content-Length:" is, in any case, in [from, to) of the bytes.
std::size_t find_length_name(const std::string& bytes, std::size_t from, std::size_t to) {
    if (to > bytes.size()) to = bytes.size();
    if (from >= to) return std::string::npos;
    auto found =
        std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
                    LENGTH_NAME, LENGTH_NAME + LENGTH_NAME_SIZE,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found == bytes.begin() + static_cast<std::ptrdiff_t>(to) ? std::string::npos
                                                                    : static_cast<std::size_t>(found - bytes.begin());
}

// What the bytes read so far begin with.
enum class Scan {
    MORE,      // too little to tell: read on
    JUNK,      // bytes before a header (a body longer than its length said): dropped unsaid
    BAD,       // a header refused: dropped, with its body where its length is known
    TOO_LARGE, // a header whose body is over the limit: dropped, and its body
    MESSAGE,   // a whole message
};

struct Scanned {
    Scan kind = Scan::MORE;
    std::size_t dropped =
        0; // the bytes taken from the front (the header, or the message; for MORE, the frame's size where known)
    std::size_t body = 0; // the body's length, where it is known
};

// Finds the next frame in the bytes read, or what stands before it. A
// refused header never takes the next message with it: the next
// "Content-Length:" begins a header again.
Scanned scan_frame(const std::string& pending, std::size_t largest) {
    std::size_t name = find_length_name(pending, 0, pending.size());
    if (name == std::string::npos) {
        std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) return Scanned{Scan::BAD, end + 4, 0}; // a header without a length
        if (pending.size() > LONGEST_HEADER) return Scanned{Scan::JUNK, pending.size() - LENGTH_NAME_SIZE, 0};
        return Scanned{};
    }
    if (name > 0) {
        bool header = pending.find("\r\n\r\n") < name;
        return Scanned{header ? Scan::BAD : Scan::JUNK, name, 0};
    }
    std::size_t end = pending.find("\r\n\r\n");
    std::size_t next = find_length_name(pending, LENGTH_NAME_SIZE, end);
    if (next != std::string::npos) return Scanned{Scan::BAD, next, 0}; // it breaks off before the next
    if (end == std::string::npos)
        return pending.size() > LONGEST_HEADER ? Scanned{Scan::BAD, LENGTH_NAME_SIZE, 0} : Scanned{};
    long long length = content_length(pending.substr(0, end));
    if (length < 0) return Scanned{Scan::BAD, end + 4, 0};
    auto wanted = static_cast<std::size_t>(length);
    if (end > LONGEST_HEADER) return Scanned{Scan::BAD, end + 4, wanted};
    if (wanted > largest) return Scanned{Scan::TOO_LARGE, end + 4, wanted};
    // Too little yet: how much the whole frame is, that room for it be made.
    if (pending.size() - end - 4 < wanted) return Scanned{Scan::MORE, end + 4 + wanted, wanted};
    return Scanned{Scan::MESSAGE, end + 4 + wanted, wanted};
}

// Drops the bytes of a body still to be passed over: from what is read,
// and reading on where `may_read`. False where it needs more than it has.
bool pass_over(FrameReader& reader, bool may_read) {
    while (reader.skipping > 0) {
        if (reader.pending.empty() && (!may_read || !read_more(reader))) return false;
        std::size_t dropped = std::min(reader.skipping, reader.pending.size());
        reader.pending.erase(0, dropped);
        reader.skipping -= dropped;
    }
    return true;
}

// Room in the bytes read kept from one message to the next.
constexpr std::size_t KEPT_ROOM = std::size_t{1} << 20;

// The message's body out of the bytes read, its header and it dropped
// from them: a large body that ends them is moved out whole rather than
// copied, and the room a large message took is not kept.
void take_body(FrameReader& reader, const Scanned& scanned, std::string& body) {
    std::string& pending = reader.pending;
    std::size_t from = scanned.dropped - scanned.body;
    if (scanned.dropped == pending.size() && scanned.body >= KEPT_ROOM) {
        pending.erase(0, from);
        body = std::move(pending);
        pending = std::string();
        return;
    }
    body.assign(pending, from, scanned.body);
    pending.erase(0, scanned.dropped);
    if (pending.capacity() > KEPT_ROOM && pending.size() < KEPT_ROOM) pending.shrink_to_fit();
}

} // namespace

Framed read_message(FrameReader& reader, std::string& body) {
    for (;;) {
        if (!pass_over(reader, true)) return Framed::END;
        Scanned scanned = scan_frame(reader.pending, reader.largest);
        if (scanned.kind == Scan::MORE) {
            // A large body is read into room made for it once, rather than
            // into room doubled as it comes, which held it twice over.
            if (scanned.dropped > reader.pending.capacity()) reader.pending.reserve(scanned.dropped);
            if (!read_more(reader)) return Framed::END;
            continue;
        }
        if (scanned.kind == Scan::MESSAGE) {
            take_body(reader, scanned, body);
            return Framed::MESSAGE;
        }
        reader.pending.erase(0, scanned.dropped);
        if (scanned.kind == Scan::JUNK) continue;
        // Read through, never held: the next message starts after it.
        reader.skipping = scanned.body;
        if (scanned.kind == Scan::TOO_LARGE) reader.refused = scanned.body;
        return scanned.kind == Scan::TOO_LARGE ? Framed::TOO_LARGE : Framed::BAD_HEADER;
    }
}

bool buffered_message(FrameReader& reader, std::string& body) {
    // Anything but a whole message is the blocking read's to deal with, in order.
    for (;;) {
        if (!pass_over(reader, false)) return false;
        Scanned scanned = scan_frame(reader.pending, reader.largest);
        if (scanned.kind == Scan::JUNK) {
            reader.pending.erase(0, scanned.dropped);
            continue;
        }
        if (scanned.kind != Scan::MESSAGE) return false;
        take_body(reader, scanned, body);
        return true;
    }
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
