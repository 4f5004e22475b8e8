// libFuzzer target for the output path: any bytes, from any character set
// that iconv knows, handed over in pieces of any sizes. On a terminal no
// control reaches it; on a page, no control and no markup; anywhere, the
// pieces print exactly what the bytes print whole.
//
// The input begins with the set's name and an LF (an empty name: no set;
// a name iconv does not know: the input is rejected), then one byte picks
// the setting (piped, a UTF-8 terminal, a terminal whose set is not UTF-8,
// a page, a page for such a terminal) and one how the rest is cut into
// pieces.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unistd.h>

#include "platform/printer.h"
#include "test_support.h"

namespace {

constexpr std::size_t LONGEST_NAME = 64;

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
    if (setting >= 3) printer_set_html(printer);
    printer.ascii_page = setting == 4;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* name_end = static_cast<const std::uint8_t*>(std::memchr(data, '\n', std::min(size, LONGEST_NAME)));
    if (name_end == nullptr) return -1;
    std::string name(reinterpret_cast<const char*>(data), static_cast<std::size_t>(name_end - data));
    if (name.find('\0') != std::string::npos) return -1;
    const char* charset = name.empty() ? nullptr : name.c_str();
    if (charset != nullptr) {
        iconv_t probe = iconv_open("UTF-8", charset);
        if (probe == reinterpret_cast<iconv_t>(-1)) return -1; // NOLINT(performance-no-int-to-ptr)
        iconv_close(probe);
    }
    data = name_end + 1;
    size -= name.size() + 1;
    if (size < 2) return 0;
    int setting = data[0] % 5;
    std::size_t cut = 1 + (data[1] & 15);
    std::size_t growth = data[1] >> 4;
    const unsigned char* bytes = data + 2;
    std::size_t length = size - 2;
    std::string whole = print(charset, setting, bytes, length, 0, 0);
    std::string pieces = print(charset, setting, bytes, length, cut, growth);
    std::string why;
    if (whole != pieces) {
        std::fprintf(stderr, "%s, setting %d, cut %zu + %zu: whole %zu bytes, pieces %zu bytes\n",
                     charset != nullptr ? charset : "no set", setting, cut, growth, whole.size(), pieces.size());
        std::abort();
    }
    if (setting == 4 && std::any_of(whole.begin(), whole.end(), [](char c) { return (c & 0x80) != 0; })) {
        std::fprintf(stderr, "%s: a page for a terminal that is not UTF-8 holds a byte above 7Fh\n",
                     charset != nullptr ? charset : "no set");
        std::abort();
    }
    if (setting >= 3 && !page_text_only(whole, why)) {
        std::fprintf(stderr, "%s: %s\n", charset != nullptr ? charset : "no set", why.c_str());
        std::abort();
    }
    if (setting != 0 && !terminal_clean(whole, setting == 2, why)) {
        std::fprintf(stderr, "%s, setting %d: %s\n", charset != nullptr ? charset : "no set", setting, why.c_str());
        std::abort();
    }
    return 0;
}
