// A handle's character set, and keywords as people read them.
#include <cstring>
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/loose_lookup.h"

namespace {

// The keyword in the handle's set as UTF-8, as the loose lookup keeps it;
// without one, the index's own bytes (`own_bytes`), or, as 1.1 gave them,
// valid UTF-8 with U+FFFD.
int keyword_text(kwndx_help* help, int entry, char* text, std::size_t size, std::size_t* length, bool own_bytes) {
    if (help == nullptr || entry < 0 || entry >= help->index.count || text == nullptr || size == 0)
        return KWNDX_ERROR_ARGUMENT;
    return guarded(nullptr, [&]() -> int {
        const char* keyword = help->index.entries[entry].keyword;
        std::string shown = own_bytes || !help->charset.empty() ? loose_keywords(*help).shown[entry]
                                                                : text_for_people(*help, keyword, std::strlen(keyword));
        if (length != nullptr) *length = shown.size();
        std::size_t kept = std::min(shown.size(), size - 1);
        std::memcpy(text, shown.data(), kept);
        text[kept] = '\0';
        return KWNDX_OK;
    });
}

} // namespace

// kwndx_keyword_text() as 1.1 to 1.3 had it, for the programs built
// against them: without a set, U+FFFD for bytes that are not UTF-8. Since
// 1.4 every text the library gives is the file's own bytes without one.
__asm__(".symver kwndx_keyword_text_1_1, kwndx_keyword_text@KWNDX_1.1");
__asm__(".symver kwndx_keyword_text_1_4, kwndx_keyword_text@@KWNDX_1.4");

extern "C" {

int kwndx_set_charset(kwndx_help* help, const char* charset) {
    if (help == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return set_handle_charset(*help, charset); }),
                        KWNDX_FILE_NONE);
}

__attribute__((visibility("default"))) int kwndx_keyword_text_1_1(kwndx_help* help, int entry, char* text,
                                                                  std::size_t size, std::size_t* length) {
    return keyword_text(help, entry, text, size, length, false);
}

__attribute__((visibility("default"))) int kwndx_keyword_text_1_4(kwndx_help* help, int entry, char* text,
                                                                  std::size_t size, std::size_t* length) {
    return keyword_text(help, entry, text, size, length, true);
}

} // extern "C"
