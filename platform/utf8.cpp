/*
 * Recognises UTF-8 from the lead byte, which fixes how many bytes follow and narrows the range of
 * the first of them. Validation builds on that rule and checks the length before it reads any
 * continuation byte. A whole text is walked one valid sequence at a time, with a shortcut for
 * ASCII.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

bool utf8_lead(unsigned char lead, std::size_t& needed, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    // C0 and C1 are left out, as they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // E0 9F BF would be U+07FF, which fits in two bytes; ED A0 80 would be the surrogate
        // U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) low = 0x90;
        // F4 90 80 80 would be U+110000, past the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    return true;
}

std::size_t utf8_sequence_length(unsigned char lead) {
    std::size_t needed = 0;
    unsigned char low = 0;
    unsigned char high = 0;
    return lead >= 0x80 && utf8_lead(lead, needed, low, high) ? needed + 1 : 1;
}

std::size_t utf8_valid_length(const unsigned char* bytes, std::size_t length) {
    if (length == 0) return 0;
    if (bytes[0] < 0x80) return 1;
    std::size_t needed = 0;
    unsigned char low = 0;
    unsigned char high = 0;
    if (!utf8_lead(bytes[0], needed, low, high) || needed + 1 > length) return 0;
    if (bytes[1] < low || bytes[1] > high) return 0;
    for (std::size_t k = 2; k <= needed; ++k)
        if ((bytes[k] & 0xC0) != 0x80) return 0;
    return needed + 1;
}

bool utf8_valid(const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        // ASCII, the most of any help text, eight bytes at a time.
        std::uint64_t eight = 0;
        if (length - i >= sizeof eight) {
            std::memcpy(&eight, bytes + i, sizeof eight);
            // No top bit set means eight ASCII bytes, whatever the byte order.
            if ((eight & 0x8080808080808080u) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t valid = utf8_valid_length(bytes + i, length - i);
        if (valid == 0) return false;
        i += valid;
    }
    return true;
}

bool utf8_is_bidi_control(const unsigned char* bytes, std::size_t length) {
    if (length != 3 || bytes[0] != 0xE2) return false;
    if (bytes[1] == 0x80) return bytes[2] == 0x8E || bytes[2] == 0x8F || (bytes[2] >= 0xAA && bytes[2] <= 0xAE);
    return bytes[1] == 0x81 && bytes[2] >= 0xA6 && bytes[2] <= 0xA9;
}
