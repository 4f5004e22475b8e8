// libFuzzer target for the output path: any bytes, from any character set
// of a short list, handed over in pieces of any sizes. On a terminal no
// control reaches it; on a page, no control and no markup; anywhere, the
// pieces print exactly what the bytes print whole.
//
// The first input byte picks the set, the second the setting (piped, a
// UTF-8 terminal, a terminal whose set is not UTF-8, a page), the third
// how the rest is cut into pieces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/printer.h"
#include "test_support.h"

namespace {

const char* const CHARSETS[] = {nullptr,  "UTF-7",       "IBM037", "UTF-16LE", "UTF-16BE",  "UTF-32LE",
                                "UTF-16", "ISO-2022-JP", "CP437",  "UTF-8",    "SHIFT_JIS", "EUC-JP"};
constexpr std::size_t CHARSET_COUNT = sizeof CHARSETS / sizeof CHARSETS[0];

int output_fd = -1;

// What the printer writes for `bytes` cut after every `cut` bytes (all at
// once for 0), with the cut growing by `growth` after each piece.
std::string print(const char* charset, int setting, const unsigned char* bytes, std::size_t length, std::size_t cut,
                  std::size_t growth) {
    if (output_fd < 0) output_fd = memory_file("");
    ftruncate(output_fd, 0);
    lseek(output_fd, 0, SEEK_SET);
    TextStream stream;
    text_stream_attach_plain(stream, output_fd);
    stream.interactive = setting != 0;
    Printer printer;
    if (!printer_open(printer, stream, charset, true)) std::abort();
    printer.raw_c1_controls = setting == 2;
    if (setting == 3) printer_set_html(printer);
    std::size_t at = 0;
    while (at < length) {
        std::size_t take = cut == 0 ? length - at : std::min(cut, length - at);
        printer_put(printer, bytes + at, take);
        at += take;
        cut += growth;
    }
    printer_close(printer);
    text_flush(stream);
    lseek(output_fd, 0, SEEK_SET);
    return read_all(output_fd);
}

// Text that no browser reads as markup: none of < > " ' and no & but one
// that begins a character reference of the five.
bool page_text_only(const std::string& text, std::string& why) {
    static const char* const references[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'') {
            why = "markup byte at " + std::to_string(i);
            return false;
        }
        if (c != '&') continue;
        bool known = false;
        for (const char* r : references) known = known || text.compare(i, std::strlen(r), r) == 0;
        if (!known) {
            why = "bare & at " + std::to_string(i);
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const char* charset = CHARSETS[data[0] % CHARSET_COUNT];
    int setting = data[1] % 4;
    std::size_t cut = 1 + (data[2] & 15);
    std::size_t growth = data[2] >> 4;
    const unsigned char* bytes = data + 3;
    std::size_t length = size - 3;
    std::string whole = print(charset, setting, bytes, length, 0, 0);
    std::string pieces = print(charset, setting, bytes, length, cut, growth);
    std::string why;
    if (whole != pieces) {
        std::fprintf(stderr, "%s, setting %d, cut %zu + %zu: whole %zu bytes, pieces %zu bytes\n",
                     charset != nullptr ? charset : "no set", setting, cut, growth, whole.size(), pieces.size());
        std::abort();
    }
    if (setting == 3 && !page_text_only(whole, why)) {
        std::fprintf(stderr, "%s: %s\n", charset != nullptr ? charset : "no set", why.c_str());
        std::abort();
    }
    if (setting != 0 && !terminal_clean(whole, setting == 2, why)) {
        std::fprintf(stderr, "%s, setting %d: %s\n", charset != nullptr ? charset : "no set", setting, why.c_str());
        std::abort();
    }
    return 0;
}
