// A topic's text: its range in the message file, and its bytes read in
// pieces, as they stand or on their way to a person.
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <new>
#include <unistd.h>

#include "libkwndx/help_handle.h"
#include "platform/printer.h"

namespace {

// The window in which a topic's end is found.
constexpr std::size_t TOPIC_WINDOW_SIZE = std::size_t{64} * 1024;
// Raw bytes put through the output path at a time: what they become
// (four bytes of UTF-8 for one, at most, and the converter's block)
// stays well inside the stream's buffer, which is drained between them.
constexpr std::size_t CONVERTED_STEP = 1024;

void count_bytes(const unsigned char*, std::size_t length, void* context) {
    *static_cast<std::int64_t*>(context) += static_cast<std::int64_t>(length);
}

} // namespace

struct kwndx_text {
    int fd = -1;
    std::int64_t next = 0; // the next byte of the topic to read
    std::int64_t end = 0;
    bool converted = false; // through the output path, not as they stand
    bool finished = false;  // the path has been told the text is over
    std::size_t taken = 0;  // of the stream's buffer, handed to the caller
    Printer printer;
    TextStream out; // holds what the path made, never written to a file
};

extern "C" {

int kwndx_topic_range(kwndx_help* help, int entry, std::int64_t* start, std::int64_t* end) {
    if (help == nullptr || entry < 0 || entry >= help->index.count || start == nullptr || end == nullptr)
        return KWNDX_ERROR_ARGUMENT;
    TopicTitle title{};
    int code = check_entry(*help, entry, title);
    if (code != KWNDX_OK) return code;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[TOPIC_WINDOW_SIZE]);
    if (bytes == nullptr) return KWNDX_ERROR_NO_MEMORY;
    std::int64_t position = help->index.entries[entry].position;
    std::int64_t length = 0;
    if (!read_topic(help->message_fd, position, count_bytes, &length, ReadWindow{bytes.get(), TOPIC_WINDOW_SIZE}))
        return code_from_errno();
    *start = position;
    *end = position + length;
    return KWNDX_OK;
}

int kwndx_text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text) {
    if (text == nullptr || (flags & ~(KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL)) != 0) return KWNDX_ERROR_ARGUMENT;
    *text = nullptr;
    std::int64_t start = 0;
    std::int64_t end = 0;
    int code = kwndx_topic_range(help, entry, &start, &end);
    if (code != KWNDX_OK) return code;
    auto* reading = new (std::nothrow) kwndx_text;
    if (reading == nullptr) return KWNDX_ERROR_NO_MEMORY;
    reading->fd = help->message_fd;
    reading->next = start;
    reading->end = end;
    reading->converted = charset != nullptr || flags != 0;
    text_stream_attach_plain(reading->out, -1);
    if (!printer_open(reading->printer, reading->out, charset, (flags & KWNDX_TEXT_LF) != 0)) {
        code = errno == ENOMEM ? KWNDX_ERROR_NO_MEMORY : KWNDX_ERROR_CHARSET;
        delete reading;
        return code;
    }
    reading->printer.terminal = (flags & KWNDX_TEXT_TERMINAL) != 0;
    *text = reading;
    return KWNDX_OK;
}

int kwndx_text_read(kwndx_text* text, void* buffer, std::size_t size, std::size_t* got) {
    if (text == nullptr || got == nullptr || (buffer == nullptr && size > 0)) return KWNDX_ERROR_ARGUMENT;
    *got = 0;
    auto* into = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        TextStream& out = text->out;
        if (text->converted && text->taken < out.used) {
            std::size_t part = std::min(size - *got, out.used - text->taken);
            std::memcpy(into + *got, out.buffer + text->taken, part);
            text->taken += part;
            *got += part;
            continue;
        }
        out.used = text->taken = 0;
        if (text->next == text->end && (!text->converted || text->finished)) break;
        if (text->next == text->end) {
            printer_finish(text->printer);
            text->finished = true;
            continue;
        }
        // As they stand, the bytes go straight to the caller's buffer.
        unsigned char step[CONVERTED_STEP];
        unsigned char* to = text->converted ? step : into + *got;
        std::size_t room = text->converted ? sizeof step : size - *got;
        auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(text->end - text->next, static_cast<std::int64_t>(room)));
        ssize_t read = pread(text->fd, to, wanted, text->next);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return KWNDX_ERROR_SYSTEM;
        // A file cut short since the topic was found.
        if (read == 0) return KWNDX_ERROR_STALE;
        text->next += read;
        if (text->converted) {
            printer_put(text->printer, step, static_cast<std::size_t>(read));
        } else {
            *got += static_cast<std::size_t>(read);
        }
    }
    return KWNDX_OK;
}

void kwndx_text_close(kwndx_text* text) {
    if (text == nullptr) return;
    printer_close(text->printer);
    delete text;
}

} // extern "C"
