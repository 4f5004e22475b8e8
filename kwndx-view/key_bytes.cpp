/*
 * Decodes the held bytes from the first of them on each call, with no shift state kept, so
 * KeyBytes is all a caller carries from byte to byte.
 */
#include "kwndx-view/key_bytes.h"

#include <cstdint>

Decoded decode_key_bytes(KeyBytes& pending, wint_t& key) {
    for (;;) {
        if (pending.held == 0) return Decoded::NONE;
        std::mbstate_t state{};
        wchar_t wide = 0;
        std::size_t used = std::mbrtowc(&wide, pending.bytes, pending.held, &state);
        if (used == static_cast<std::size_t>(-2) && pending.held < sizeof pending.bytes) return Decoded::BEGUN;
        // A zero byte gives 0, neither error value, and so is WHOLE with a key of 0.
        if (used != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-2)) {
            pending.held = 0;
            key = static_cast<wint_t>(static_cast<std::uint32_t>(wide));
            return Decoded::WHOLE;
        }
        if (pending.held == 1) {
            pending.held = 0;
            return Decoded::NONE;
        }
        pending.bytes[0] = pending.bytes[pending.held - 1];
        pending.held = 1;
    }
}
