// Searching the whole message file for a word.
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/help_search.h"

extern "C" int kwndx_search(kwndx_help* help, const char* word, std::size_t length, kwndx_search_fn each,
                            void* context) {
    if (help == nullptr || (word == nullptr && length > 0) || each == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int {
                            std::string bytes;
                            // A word the file's set cannot hold is in none of its lines.
                            if (!word_for_file(*help, word, length, bytes)) return KWNDX_OK;
                            return search_help(*help, bytes, each, context);
                        }));
}
