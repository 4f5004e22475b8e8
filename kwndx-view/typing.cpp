#include "kwndx-view/typing.h"

#include <climits>
#include <cwctype>

void append_typed(std::string& word, wint_t key) {
    if (key < L' ' || key == 127 || std::iswprint(key) == 0) return;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(key), &state);
    if (length == static_cast<std::size_t>(-1)) return;
    // The locale's bytes are taken as they are: where it is not UTF-8,
    // only ASCII is typed as such.
    word.append(bytes, length);
}

void remove_last_character(std::string& word) {
    while (!word.empty()) {
        bool lead = (static_cast<unsigned char>(word.back()) & 0xC0) != 0x80;
        word.pop_back();
        if (lead) break;
    }
}
