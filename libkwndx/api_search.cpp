// Searching the whole message file for a word.
#include <memory>
#include <string>

#include "libkwndx/api_guard.h"
#include "libkwndx/charset.h"
#include "libkwndx/help_handle.h"
#include "libkwndx/help_search.h"

namespace {

// The caller's callback, and whether it takes the lines as people read
// them: in UTF-8 from the handle's set (1.4's), or as the file's bytes.
struct Handing {
    kwndx_search_fn each;
    void* context;
    PeopleText* people; // null: the file's bytes are handed on
};

int hand_match_on(const kwndx_search_match* found, void* handing) {
    const auto& h = *static_cast<const Handing*>(handing);
    kwndx_search_match match = *found;
    match.file_text = found->text;
    match.file_text_length = found->text_length;
    if (h.people == nullptr) return h.each(&match, h.context);
    std::string shown = people_text(*h.people, found->text, found->text_length);
    match.text = shown.c_str();
    match.text_length = shown.size();
    return h.each(&match, h.context);
}

int search(kwndx_help* help, const char* word, std::size_t length, kwndx_search_fn each, void* context,
           bool converted) {
    if (help == nullptr || (word == nullptr && length > 0) || each == nullptr) return KWNDX_ERROR_ARGUMENT;
    return note_failure(help, guarded(nullptr, [&]() -> int {
                            std::string bytes;
                            // A word the file's set cannot hold is in none of its lines.
                            if (!word_for_file(*help, word, length, bytes)) return KWNDX_OK;
                            // One converter for every line the search hands on.
                            std::unique_ptr<PeopleText> people;
                            if (converted && !help->charset.empty()) people = std::make_unique<PeopleText>(*help);
                            Handing handing{each, context, people.get()};
                            return search_help(*help, bytes, hand_match_on, &handing);
                        }));
}

} // namespace

// kwndx_search() as 1.1 to 1.3 had it, for the programs built against
// them: a line's text is the file's bytes, whatever the handle's set.
__asm__(".symver kwndx_search_1_1, kwndx_search@KWNDX_1.1");
__asm__(".symver kwndx_search_1_4, kwndx_search@@KWNDX_1.4");

extern "C" {

__attribute__((visibility("default"))) int kwndx_search_1_1(kwndx_help* help, const char* word, std::size_t length,
                                                            kwndx_search_fn each, void* context) {
    return search(help, word, length, each, context, false);
}

__attribute__((visibility("default"))) int kwndx_search_1_4(kwndx_help* help, const char* word, std::size_t length,
                                                            kwndx_search_fn each, void* context) {
    return search(help, word, length, each, context, true);
}

} // extern "C"
