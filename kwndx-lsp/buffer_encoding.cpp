#include "kwndx-lsp/buffer_encoding.h"

#include <iconv.h>

#include "platform/text_conversion.h"
#include "platform/utf8.h"

namespace {

// The most places kept where a character has no place in the set.
constexpr std::size_t MOST_UNWRITABLE = 100;

// One character (its `length` bytes at `at`) through the converter onto
// the bytes; false where the set has no place for it.
bool encode_one(iconv_t converter, const std::string& text, std::size_t at, std::size_t length, std::string& out) {
    char* in = const_cast<char*>(text.data() + at);
    std::size_t in_left = length;
    char room[16];
    char* into = room;
    std::size_t room_left = sizeof room;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &into, &room_left) == static_cast<std::size_t>(-1)) return false;
    out.append(room, sizeof room - room_left);
    return true;
}

} // namespace

bool encode_buffer(const std::string& text, const char* charset, EncodedBuffer& encoded) {
    encoded = EncodedBuffer{};
    iconv_t converter = open_iconv(charset, "UTF-8");
    if (iconv_failed(converter)) return false;
    encoded.bytes.reserve(text.size());
    encoded.from.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t before = encoded.bytes.size();
        std::size_t length = 1;
        if (byte < 0x80) {
            // ASCII is itself in every set kwndx reads.
            encoded.bytes += text[at];
        } else {
            length = std::min(utf8_sequence_length(byte), text.size() - at);
            if (!encode_one(converter, text, at, length, encoded.bytes)) {
                encoded.bytes += '?';
                if (encoded.unwritable.size() < MOST_UNWRITABLE) encoded.unwritable.push_back(at);
            }
        }
        encoded.from.insert(encoded.from.end(), encoded.bytes.size() - before, at);
        at += length;
    }
    encoded.from.push_back(text.size());
    iconv_close(converter);
    return true;
}

std::string decoded_from(const std::string& bytes, const char* charset) {
    std::string text;
    if (!convert_whole("UTF-8", charset, bytes.data(), bytes.size(), text)) return bytes;
    return text;
}
