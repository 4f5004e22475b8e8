// A topic's text: its range in the message file, and its bytes read in
// pieces, as they stand or on their way to a person.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#include "libkwndx/api_guard.h"
#include "libkwndx/indexed_end.h"
#include "libkwndx/text_reading.h"
#include "platform/read_at.h"

namespace {

// Raw bytes put through the output path at a time: what they become
// (four bytes of UTF-8 for one, at most, and the converter's block)
// stays well inside the stream's buffer, which is drained between them.
constexpr std::size_t CONVERTED_STEP = 1024;
// What is read at a time for a little of a topic away from what was read
// last: the lines about it.
constexpr std::size_t NEARBY_BLOCK = std::size_t{16} * 1024;

// Where the reading stops now: the end of a seek's range, else the topic's
// end, else, while it is not found, as far as the topic is walked.
std::int64_t reading_end(const kwndx_text& text) {
    if (text.end >= 0) return text.end;
    return text.topic_end >= 0 ? text.topic_end : text.scanned;
}

// A little of the topic away from the window, as a viewer reads a
// screen's lines one at a time: the block of the topic that holds it is
// read into the window, and the lines near it are taken from there.
int take_block(kwndx_text& text, unsigned char* to, std::size_t left, std::size_t& got) {
    constexpr auto BLOCK = static_cast<std::int64_t>(NEARBY_BLOCK);
    std::int64_t from = text.topic_start + (text.next - text.topic_start) / BLOCK * BLOCK;
    ssize_t got_block = read_at(text.fd, text.window, NEARBY_BLOCK, from);
    if (got_block < 0) return KWNDX_ERROR_SYSTEM;
    auto read = static_cast<std::size_t>(got_block);
    if (!byte_reader_unchanged(text.watch)) {
        errno = text.watch.error;
        return code_from_errno();
    }
    text.window_start = from;
    text.window_length = read;
    auto at = static_cast<std::size_t>(text.next - from);
    // A file cut short since the topic was found.
    if (at >= read) return KWNDX_ERROR_STALE;
    got = std::min(left, read - at);
    std::memcpy(to, text.window + at, got);
    text.next += static_cast<std::int64_t>(got);
    return KWNDX_OK;
}

// Raw bytes of the topic from `text.next`, into `to`: from the window
// where it holds them, else read. 0 with KWNDX_OK at the end.
int take_bytes(kwndx_text& text, unsigned char* to, std::size_t room, std::size_t& got) {
    got = 0;
    while (text.end < 0 && text.topic_end < 0 && text.next >= text.scanned) {
        int code = walk_on(text);
        if (code != KWNDX_OK) return code;
    }
    auto left = static_cast<std::size_t>(
        std::min<std::int64_t>(reading_end(text) - text.next, static_cast<std::int64_t>(room)));
    if (left == 0) return KWNDX_OK;
    std::int64_t in_window = text.next - text.window_start;
    if (in_window >= 0 && in_window < static_cast<std::int64_t>(text.window_length)) {
        got = std::min(left, text.window_length - static_cast<std::size_t>(in_window));
        std::memcpy(to, text.window + in_window, got);
        text.next += static_cast<std::int64_t>(got);
        return KWNDX_OK;
    }
    if (left < NEARBY_BLOCK) return take_block(text, to, left, got);
    for (;;) {
        ssize_t read = pread(text.fd, to, left, text.next);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return KWNDX_ERROR_SYSTEM;
        if (!byte_reader_unchanged(text.watch)) {
            errno = text.watch.error;
            return code_from_errno();
        }
        // A file cut short since the topic was found.
        if (read == 0) return KWNDX_ERROR_STALE;
        got = static_cast<std::size_t>(read);
        text.next += read;
        return KWNDX_OK;
    }
}

int read_converted(kwndx_text& text, unsigned char* into, std::size_t size, std::size_t& got) {
    Conversion& c = *text.conversion;
    while (got < size) {
        if (c.taken < c.out.used) {
            std::size_t part = std::min(size - got, c.out.used - c.taken);
            std::memcpy(into + got, c.out.buffer + c.taken, part);
            c.taken += part;
            got += part;
            continue;
        }
        c.out.used = c.taken = 0;
        if (c.finished) break;
        unsigned char step[CONVERTED_STEP];
        std::size_t raw = 0;
        int code = take_bytes(text, step, sizeof step, raw);
        if (code != KWNDX_OK) return code;
        if (raw == 0) {
            printer_finish(c.printer);
            c.finished = true;
        } else {
            printer_put(c.printer, step, raw);
        }
    }
    return KWNDX_OK;
}

} // namespace

namespace {

int topic_range(kwndx_help* help, int entry, std::int64_t* start, std::int64_t* end) {
    std::unique_ptr<kwndx_text> text(new (std::nothrow) kwndx_text);
    if (text == nullptr) return KWNDX_ERROR_NO_MEMORY;
    int code = find_topic(*help, entry, *text);
    if (code != KWNDX_OK) return code;
    *start = text->next;
    *end = text->end;
    return KWNDX_OK;
}

// The output path of a reading that converts or filters, in its first
// state.
int start_conversion(kwndx_text& reading) {
    if (reading.charset.empty() && (reading.flags & (KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL)) == 0) return KWNDX_OK;
    if (reading.conversion == nullptr) {
        reading.conversion.reset(new (std::nothrow) Conversion);
        if (reading.conversion == nullptr) return KWNDX_ERROR_NO_MEMORY;
    } else {
        printer_close(reading.conversion->printer);
        *reading.conversion = Conversion{};
    }
    Conversion& c = *reading.conversion;
    text_stream_attach_plain(c.out, -1);
    const char* charset = reading.charset.empty() ? nullptr : reading.charset.c_str();
    if (!printer_open(c.printer, c.out, charset, (reading.flags & KWNDX_TEXT_LF) != 0)) {
        reading.conversion.reset();
        return errno == ENOMEM ? KWNDX_ERROR_NO_MEMORY : KWNDX_ERROR_CHARSET;
    }
    if ((reading.flags & KWNDX_TEXT_TERMINAL) != 0) {
        printer_set_terminal(c.printer);
        c.printer.raw_c1_controls = false; // the text is UTF-8, whatever the locale
    }
    return KWNDX_OK;
}

int text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text) {
    std::unique_ptr<kwndx_text> reading(new (std::nothrow) kwndx_text);
    if (reading == nullptr) return KWNDX_ERROR_NO_MEMORY;
    // Without a set of its own, the text is in the handle's.
    if (charset == nullptr && !help->charset.empty()) charset = help->charset.c_str();
    if ((flags & KWNDX_TEXT_UNCONVERTED) != 0) charset = nullptr;
    if (charset != nullptr) reading->charset = charset;
    reading->flags = flags;
    int started = start_conversion(*reading);
    if (started != KWNDX_OK) return started;
    int code = find_topic(*help, entry, *reading);
    if (code != KWNDX_OK) {
        kwndx_text_close(reading.release());
        return code;
    }
    hold_help(*help);
    reading->help = help;
    reading->entry = entry;
    *text = reading.release();
    return KWNDX_OK;
}

int text_seek(kwndx_text& text, std::int64_t from, std::int64_t to) {
    if (from < 0 || to < -1 || (to >= 0 && from > to)) return KWNDX_ERROR_ARGUMENT;
    // An end not found yet: the topic walked on until the range lies in
    // what is walked, or the end is found; a range within the end that the
    // index told is read at once.
    bool told = to >= 0 && text.indexed_end >= 0 && text.topic_start + to <= text.indexed_end;
    while (!told && text.topic_end < 0 && text.scanned - text.topic_start < std::max(from, to)) {
        int code = walk_on(text);
        if (code != KWNDX_OK) return code;
    }
    if (text.topic_end >= 0) {
        std::int64_t length = text.topic_end - text.topic_start;
        if (from > length || to > length) return KWNDX_ERROR_ARGUMENT;
    }
    text.next = text.topic_start + from;
    // -1 alone means "to the end", wherever the walk finds it.
    text.end = to == -1 ? (text.topic_end >= 0 ? text.topic_end : -1) : text.topic_start + to;
    return start_conversion(text);
}

int text_length(const kwndx_text& text, std::int64_t* length) {
    *length = text.topic_end >= 0 ? text.topic_end - text.topic_start : -1;
    return KWNDX_OK;
}

int text_indexed_length(kwndx_text& text, std::int64_t* length) {
    if (text.topic_end >= 0) {
        *length = text.topic_end - text.topic_start;
        return KWNDX_OK;
    }
    if (text.indexed_end == -2) {
        const kwndx_help& help = *text.help;
        std::int64_t end = -1;
        int code = indexed_topic_end(help, text.entry, text.watch.watched_size, end);
        if (code != KWNDX_OK) return code;
        if (!byte_reader_unchanged(text.watch)) {
            errno = text.watch.error;
            return code_from_errno();
        }
        text.indexed_end = end;
    }
    *length = text.indexed_end >= 0 ? text.indexed_end - text.topic_start : -1;
    return KWNDX_OK;
}

int text_read(kwndx_text* text, void* buffer, std::size_t size, std::size_t* got) {
    auto* into = static_cast<unsigned char*>(buffer);
    if (text->conversion != nullptr) return read_converted(*text, into, size, *got);
    while (*got < size) {
        std::size_t part = 0;
        int code = take_bytes(*text, into + *got, size - *got, part);
        if (code != KWNDX_OK) return code;
        if (part == 0) break;
        *got += part;
    }
    return KWNDX_OK;
}

} // namespace

extern "C" {

int kwndx_topic_range(kwndx_help* help, int entry, std::int64_t* start, std::int64_t* end) {
    if (help == nullptr || entry < 0 || entry >= help->index.count || start == nullptr || end == nullptr)
        return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return topic_range(help, entry, start, end); }));
}

int kwndx_text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text) {
    constexpr unsigned KNOWN =
        KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL | KWNDX_TEXT_UNCONVERTED | KWNDX_TEXT_AS_INDEXED | KWNDX_TEXT_OPEN_END;
    if (text == nullptr || (flags & ~KNOWN) != 0) return KWNDX_ERROR_ARGUMENT;
    *text = nullptr;
    if (help == nullptr || entry < 0 || entry >= help->index.count) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return text_open(help, entry, charset, flags, text); }));
}

int kwndx_text_read(kwndx_text* text, void* buffer, std::size_t size, std::size_t* got) {
    if (text == nullptr || got == nullptr || (buffer == nullptr && size > 0)) return KWNDX_ERROR_ARGUMENT;
    *got = 0;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_read(text, buffer, size, got); }));
}

int kwndx_text_seek(kwndx_text* text, std::int64_t from, std::int64_t to) {
    if (text == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_seek(*text, from, to); }));
}

int kwndx_text_length(kwndx_text* text, std::int64_t* length) {
    if (text == nullptr || length == nullptr) return KWNDX_ERROR_ARGUMENT;
    return text_length(*text, length);
}

int kwndx_text_indexed_length(kwndx_text* text, std::int64_t* length) {
    if (text == nullptr || length == nullptr) return KWNDX_ERROR_ARGUMENT;
    *length = -1;
    return note_failure(text->help, guarded(nullptr, [&]() -> int { return text_indexed_length(*text, length); }));
}

void kwndx_text_close(kwndx_text* text) {
    if (text == nullptr) return;
    if (text->conversion != nullptr) printer_close(text->conversion->printer);
    release_help(text->help);
    delete text;
}

} // extern "C"
