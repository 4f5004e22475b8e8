// The help file as a list shows it, and the message file's keyword lines
// as the scan finds them.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/scanner.h"
#include "platform/byte_reader.h"

namespace {

// Large enough that a pass over the whole file takes few reads.
constexpr std::size_t WALK_WINDOW_SIZE = std::size_t{256} * 1024;

struct Walk {
    kwndx_line_fn lines;
    kwndx_bytes_fn text;
    void* context;
    bool nonzero_goes_on; // 1.0's convention: a line callback's 0 ends the walk
    bool stopped;         // the line callback stopped it
};

bool hand_line_on(const KeywordLine& found, void* walk) {
    auto& w = *static_cast<Walk*>(walk);
    if (w.lines == nullptr) return true;
    kwndx_keyword_line line{};
    line.start = found.start;
    line.finish = found.finish;
    line.position = found.position;
    line.keyword = found.keyword;
    line.keyword_length = std::strlen(found.keyword);
    line.title_start = found.title_start;
    line.title = found.title != nullptr ? reinterpret_cast<const char*>(found.title) : "";
    line.title_length = found.title_length;
    int answer = w.lines(&line, w.context);
    bool go_on = w.nonzero_goes_on ? answer != 0 : answer == 0;
    if (!go_on) w.stopped = true;
    return go_on;
}

void hand_bytes_on(const unsigned char* bytes, std::size_t length, void* walk) {
    const auto& w = *static_cast<const Walk*>(walk);
    w.text(bytes, length, w.context);
}

int list(kwndx_help* help, kwndx_list_fn each, void* context, bool& stopped) {
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[WALK_WINDOW_SIZE]);
    std::unique_ptr<TopicTitle[]> titles(new (std::nothrow) TopicTitle[MAX_KEYWORDS]);
    if (bytes == nullptr || titles == nullptr) return KWNDX_ERROR_NO_MEMORY;
    ReadWindow window{bytes.get(), WALK_WINDOW_SIZE};
    if (!find_titles(help->message_fd, help->index, titles.get(), window)) return code_from_errno();
    // One converter for every title.
    PeopleText people(*help);
    for (int i = 0; i < help->index.count; ++i) {
        const KeywordEntry& held = help->index.entries[i];
        kwndx_listed listed{};
        listed.entry.keyword = held.keyword;
        listed.entry.keyword_length = std::strlen(held.keyword);
        listed.entry.position = held.position;
        // In the handle's character set, the title as people read it.
        std::string title = help->charset.empty() ? std::string(titles[i].text)
                                                  : people_text(people, titles[i].text, std::strlen(titles[i].text));
        listed.title = title.c_str();
        listed.title_length = title.size();
        listed.title_start = titles[i].start;
        listed.in_place = titles[i].in_place ? 1 : 0;
        int answer = each(i, &listed, context);
        stopped = answer != 0;
        if (stopped) return answer;
    }
    return KWNDX_OK;
}

int walk(kwndx_help* help, std::int64_t from, kwndx_line_fn lines, kwndx_bytes_fn text, void* context,
         std::size_t window, bool nonzero_goes_on) {
    if (from < 0 || (window != 0 && window < SCAN_MIN_BUFFER)) return KWNDX_ERROR_ARGUMENT;
    std::size_t size = window != 0 ? window : WALK_WINDOW_SIZE;
    // Every read of the walk must lie within the offsets a file can have.
    if (size > static_cast<std::size_t>(INT64_MAX) || from > INT64_MAX - static_cast<std::int64_t>(size))
        return KWNDX_ERROR_ARGUMENT;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    if (bytes == nullptr) return KWNDX_ERROR_NO_MEMORY;
    Walk walk{lines, text, context, nonzero_goes_on, false};
    ByteReader reader;
    byte_reader_attach_at(reader, help->message_fd, from, bytes.get(), size);
    if (!byte_reader_watch(reader)) return code_from_errno();
    walk_keyword_lines(reader, hand_line_on, text != nullptr ? hand_bytes_on : nullptr, &walk);
    if (reader.error == 0) return walk.stopped && !nonzero_goes_on ? KWNDX_ERROR_STOPPED : KWNDX_OK;
    errno = reader.error;
    return code_from_errno();
}

} // namespace

// kwndx_list() and kwndx_walk() as 1.0 had them, for the programs built
// against it: a listing's callback's nonzero is the listing's answer, and
// a walk's line callback goes on with nonzero. Since 1.1 every callback
// goes on with 0 and stops with anything else, and the call then gives
// KWNDX_ERROR_STOPPED. (.symver, which both GCC and clang take.)
__asm__(".symver kwndx_list_1_0, kwndx_list@KWNDX_1.0");
__asm__(".symver kwndx_list_1_1, kwndx_list@@KWNDX_1.1");
__asm__(".symver kwndx_walk_1_0, kwndx_walk@KWNDX_1.0");
__asm__(".symver kwndx_walk_1_1, kwndx_walk@@KWNDX_1.1");

extern "C" {

__attribute__((visibility("default"))) int kwndx_list_1_0(kwndx_help* help, kwndx_list_fn each, void* context) {
    if (help == nullptr || each == nullptr) return KWNDX_ERROR_ARGUMENT;
    bool stopped = false;
    int code = guarded(nullptr, [&]() -> int { return list(help, each, context, stopped); });
    return stopped ? code : note_failure(help, code);
}

__attribute__((visibility("default"))) int kwndx_list_1_1(kwndx_help* help, kwndx_list_fn each, void* context) {
    if (help == nullptr || each == nullptr) return KWNDX_ERROR_ARGUMENT;
    bool stopped = false;
    int code = guarded(nullptr, [&]() -> int { return list(help, each, context, stopped); });
    return stopped ? KWNDX_ERROR_STOPPED : note_failure(help, code);
}

__attribute__((visibility("default"))) int kwndx_walk_1_0(kwndx_help* help, std::int64_t from, kwndx_line_fn lines,
                                                          kwndx_bytes_fn text, void* context, std::size_t window) {
    if (help == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(
        help, guarded(nullptr, [&]() -> int { return walk(help, from, lines, text, context, window, true); }));
}

__attribute__((visibility("default"))) int kwndx_walk_1_1(kwndx_help* help, std::int64_t from, kwndx_line_fn lines,
                                                          kwndx_bytes_fn text, void* context, std::size_t window) {
    if (help == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(
        help, guarded(nullptr, [&]() -> int { return walk(help, from, lines, text, context, window, false); }));
}

} // extern "C"
