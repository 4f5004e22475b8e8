// A handle's character set, and keywords as people read them.
#include <cstring>
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/help_handle.h"

extern "C" {

int kwndx_set_charset(kwndx_help* help, const char* charset) {
    if (help == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int { return set_handle_charset(*help, charset); }),
                        KWNDX_FILE_NONE);
}

int kwndx_keyword_text(kwndx_help* help, int entry, char* text, std::size_t size, std::size_t* length) {
    if (help == nullptr || entry < 0 || entry >= help->index.count || text == nullptr || size == 0)
        return KWNDX_ERROR_ARGUMENT;
    return guarded(nullptr, [&]() -> int {
        const char* keyword = help->index.entries[entry].keyword;
        std::string shown = text_for_people(*help, keyword, std::strlen(keyword));
        if (length != nullptr) *length = shown.size();
        std::size_t kept = std::min(shown.size(), size - 1);
        std::memcpy(text, shown.data(), kept);
        text[kept] = '\0';
        return KWNDX_OK;
    });
}

} // extern "C"
