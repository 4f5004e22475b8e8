#include "platform/dos_glyphs.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// What a PC's text screen shows for the control bytes of its code pages,
// as UTF-8; null for tab, LF and CR, which stay what they are.
const char* const DOS_GLYPHS[32] = {nullptr,  "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
                                    "\u25D8", nullptr,  nullptr,  "\u2642", "\u2640", nullptr,  "\u266B", "\u263C",
                                    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
                                    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr char DOS_GLYPH_7F[] = "\u2302";

} // namespace

bool is_dos_code_page(const char* charset) {
    std::string name;
    for (const char* c = charset; *c != '\0'; ++c)
        name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    if (name.rfind("CP", 0) == 0) {
        name.erase(0, 2);
    } else if (name.rfind("IBM", 0) == 0) {
        name.erase(0, 3);
    }
    if (!name.empty() && name[0] == '-') name.erase(0, 1);
    static const char* const PAGES[] = {"437", "850", "852", "857", "860", "861", "862", "863", "865", "866", "869"};
    return std::any_of(std::begin(PAGES), std::end(PAGES), [&](const char* page) { return name == page; });
}

const char* dos_glyph(unsigned char byte) {
    return byte < 0x20 ? DOS_GLYPHS[byte] : byte == 0x7F ? DOS_GLYPH_7F : nullptr;
}
