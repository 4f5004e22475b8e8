#include "libkwndx/charset.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

#include "platform/printer.h"
#include "platform/text_conversion.h"
#include "platform/utf8.h"

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD

// The bytes with every one that is not part of valid UTF-8 as U+FFFD.
std::string valid_utf8(const unsigned char* bytes, std::size_t length) {
    // Most text is valid whole: one pass tells, and it is kept as it is.
    if (utf8_valid(bytes, length)) return std::string(reinterpret_cast<const char*>(bytes), length);
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length;) {
        std::size_t valid = utf8_valid_length(bytes + i, length - i);
        if (valid == 0) {
            text += REPLACEMENT;
            ++i;
            continue;
        }
        text.append(reinterpret_cast<const char*>(bytes + i), valid);
        i += valid;
    }
    return text;
}

} // namespace

int set_handle_charset(kwndx_help& help, const char* charset) {
    // The loose lookup's keywords are made again in the new set.
    std::lock_guard<std::mutex> hold(help.loose_lock);
    if (charset == nullptr || charset[0] == '\0') {
        help.charset.clear();
        help.loose.reset();
        return KWNDX_OK;
    }
    iconv_t converter = open_iconv("UTF-8", charset);
    if (iconv_failed(converter)) return errno == ENOMEM ? KWNDX_ERROR_NO_MEMORY : KWNDX_ERROR_CHARSET;
    iconv_close(converter);
    help.charset = charset;
    help.loose.reset();
    return KWNDX_OK;
}

PeopleText::PeopleText(const kwndx_help& handle) : help(&handle) {
    if (handle.charset.empty()) return;
    out = std::make_unique<TextStream>();
    text_stream_attach_plain(*out, -1);
    printer = std::make_unique<Printer>();
    converting = printer_open(*printer, *out, handle.charset.c_str(), false);
}

PeopleText::~PeopleText() {
    if (converting) printer_close(*printer);
}

std::string people_text(PeopleText& people, const char* bytes, std::size_t length) {
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
    if (!people.converting) return valid_utf8(raw, length);
    // The output path that topic text takes, into memory: the same glyphs,
    // the same treatment of a character cut short.
    TextStream& out = *people.out;
    out.used = 0;
    std::string text;
    std::size_t done = 0;
    while (done < length) {
        std::size_t step = std::min<std::size_t>(length - done, 1024);
        printer_put(*people.printer, raw + done, step);
        done += step;
        if (done == length) printer_finish(*people.printer);
        text.append(reinterpret_cast<const char*>(out.buffer), out.used);
        out.used = 0;
    }
    return valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string text_for_people(const kwndx_help& help, const char* bytes, std::size_t length) {
    PeopleText people(help);
    return people_text(people, bytes, length);
}

bool word_for_file(const kwndx_help& help, const char* word, std::size_t length, std::string& bytes) {
    if (help.charset.empty()) {
        bytes.assign(word, length);
        return true;
    }
    return convert_whole(help.charset.c_str(), "UTF-8", word, length, bytes);
}
