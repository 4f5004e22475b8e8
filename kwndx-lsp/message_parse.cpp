#include "kwndx-lsp/message_parse.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using json = nlohmann::json;

namespace {

// A text at least this long, in the message's bytes, is decoded in place.
constexpr std::size_t LONG_TEXT = std::size_t{1} << 20;

// What stands in the rest's JSON for the text taken out: it can stand for
// nothing else, as the message is read this way only where it holds none.
constexpr std::string_view STAND_IN = R"("\u0001kwndx-lsp: the text\u0001")";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at`, or -1.
long hex4(const std::string& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int digit = hex_digit(bytes[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes code point `c` as UTF-8 at `out`: how many bytes.
std::size_t put_utf8(char* out, unsigned long c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The escape at `at` (after its backslash) as a code point, and where it
// ends; -1 where JSON has no such escape (a lone surrogate included).
long escaped_code_point(const std::string& bytes, std::size_t& at) {
    char c = bytes[at];
    const char* plain = std::strchr("\"\\/bfnrt", c);
    if (plain != nullptr && c != '\0') {
        ++at;
        return std::string_view("\"\\/\b\f\n\r\t")[static_cast<std::size_t>(plain - "\"\\/bfnrt")];
    }
    if (c != 'u') return -1;
    long unit = hex4(bytes, at + 1);
    at += 5;
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return -1;
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (at + 1 >= bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u') return -1;
    long low = hex4(bytes, at + 2);
    if (low < 0xDC00 || low > 0xDFFF) return -1;
    at += 6;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

// Decodes the JSON string whose first byte (after its quote) is at
// `from`, in place from `from` on: its decoded length, and in `end` where
// its closing quote is; false where it is no JSON string.
bool decode_in_place(std::string& bytes, std::size_t from, std::size_t& length, std::size_t& end) {
    std::size_t in = from;
    std::size_t out = from;
    while (in < bytes.size()) {
        // The plain run up to the next quote, backslash or control byte.
        std::size_t run = in;
        while (run < bytes.size()) {
            auto c = static_cast<unsigned char>(bytes[run]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++run;
        }
        if (out != in) std::memmove(&bytes[out], &bytes[in], run - in);
        out += run - in;
        in = run;
        if (in == bytes.size()) return false;
        char c = bytes[in];
        if (c == '"') {
            length = out - from;
            end = in;
            return true;
        }
        if (c != '\\') return false; // a control byte, raw
        ++in;
        if (in == bytes.size()) return false;
        long code_point = escaped_code_point(bytes, in);
        if (code_point < 0) return false;
        out += put_utf8(&bytes[out], static_cast<unsigned long>(code_point));
    }
    return false;
}

// Where a long text's string begins (after its opening quote) and ends
// (after its closing quote, raw) in the message: the value of a "text"
// key, found as a key is (a quote that no backslash escapes, so no string
// holds it); npos where there is none as long as LONG_TEXT.
std::size_t long_text(const std::string& bytes, std::size_t& raw_end) {
    constexpr std::string_view KEY = "\"text\"";
    for (std::size_t at = bytes.find(KEY); at != std::string::npos; at = bytes.find(KEY, at + 1)) {
        std::size_t slashes = 0;
        while (slashes < at && bytes[at - 1 - slashes] == '\\') ++slashes;
        if (slashes % 2 != 0) continue;
        std::size_t next = bytes.find_first_not_of(" \t\r\n", at + KEY.size());
        if (next == std::string::npos || bytes[next] != ':') continue;
        next = bytes.find_first_not_of(" \t\r\n", next + 1);
        if (next == std::string::npos || bytes[next] != '"') continue;
        // Its raw end: the first quote that no backslash escapes.
        std::size_t close = next;
        do {
            close = bytes.find('"', close + 1);
            slashes = 0;
            while (close != std::string::npos && bytes[close - 1 - slashes] == '\\') ++slashes;
        } while (close != std::string::npos && slashes % 2 != 0);
        if (close == std::string::npos) return std::string::npos;
        if (close - next - 1 < LONG_TEXT) {
            at = close;
            continue;
        }
        raw_end = close + 1;
        return next + 1;
    }
    return std::string::npos;
}

// The value in `message` that STAND_IN became, or null.
json* stand_in(json& message) {
    static const std::string standing = json::parse(STAND_IN).get<std::string>();
    if (message.is_string()) return message.get_ref<const std::string&>() == standing ? &message : nullptr;
    if (!message.is_structured()) return nullptr;
    for (json& value : message) {
        json* found = stand_in(value);
        if (found != nullptr) return found;
    }
    return nullptr;
}

} // namespace

json parse_message(std::string& body) {
    std::size_t raw_end = 0;
    std::size_t start = body.size() >= LONG_TEXT ? long_text(body, raw_end) : std::string::npos;
    if (start == std::string::npos || body.find(STAND_IN.substr(1, 6)) != std::string::npos)
        return json::parse(body, nullptr, false);
    // The rest, with the text's place held; then the text decoded where
    // it lies, and the message's bytes made its value.
    std::string rest = body.substr(0, start - 1);
    rest += STAND_IN;
    rest.append(body, raw_end, std::string::npos);
    json message = json::parse(rest, nullptr, false);
    std::size_t length = 0;
    std::size_t end = 0;
    json* place = message.is_discarded() ? nullptr : stand_in(message);
    if (place == nullptr) return json::parse(body, nullptr, false);
    // A string that does not decode is no JSON string (a bad escape, a lone
    // surrogate, a control byte): the message is not JSON.
    if (!decode_in_place(body, start, length, end) || end + 1 != raw_end) return json(json::value_t::discarded);
    body.erase(0, start);
    body.resize(length);
    *place = std::move(body);
    body = std::string();
    return message;
}
