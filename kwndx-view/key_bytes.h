// The keyboard's bytes put together into characters, in the locale's set:
// a terminal sends a character's bytes together, but a byte that begins or
// continues no character (0x94 from a Latin-1 terminal or a Meta key, the
// rest of a mouse report cut in two) must not stop the keys after it.
#pragma once

#include <climits>
#include <cstddef>
#include <cwchar>

// The bytes of a character begun but not yet whole.
struct KeyBytes {
    char bytes[MB_LEN_MAX] = {};
    std::size_t held = 0;
};

enum class Decoded { WHOLE, BEGUN, NONE };

// The character `pending` holds, where it is whole (WHOLE, `key` set);
// BEGUN where more bytes may make one. A byte that cannot continue what was
// begun is kept alone, as the start of the next (a lone 0xC3 then `q` is
// `q`); a byte that cannot begin one is dropped.
Decoded decode_key_bytes(KeyBytes& pending, wint_t& key);
