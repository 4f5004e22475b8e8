/*
 * Brings a typed word from the locale's character set to UTF-8, and answers questions about a
 * help's set by trying the conversion and keeping only whether it worked.
 */
#include "readers/typed_word.h"

#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "platform/text_conversion.h"

namespace {

// The user's character set, read without making the locale the program's.
std::string locale_charset() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // An unusable locale setting is treated as the C locale, so plain_locale matches and the word
    // passes unconverted.
    if (user == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
    // Copied before freelocale, which may invalidate the returned pointer.
    std::string name = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return name;
}

// A locale whose set says nothing of what the terminal sends.
bool plain_locale(const std::string& charset) { return charset == "ANSI_X3.4-1968" || charset == "ASCII"; }

} // namespace

bool typed_word_for_help(const char* word, const char* charset, std::string& taken) {
    std::string typed_in = locale_charset();
    if (charset == nullptr || typed_in == "UTF-8" || plain_locale(typed_in)) {
        taken = word;
        return true;
    }
    // In an ISO-8859-1 locale, byte E9 becomes C3 A9.
    return convert_whole("UTF-8", typed_in.c_str(), word, std::strlen(word), taken);
}

bool charset_holds(const char* charset, const std::string& word) {
    std::string converted;
    return convert_whole(charset, "UTF-8", word.data(), word.size(), converted);
}

bool charset_known(const char* charset) {
    iconv_t converter = open_iconv("UTF-8", charset);
    // Nothing was opened, so there is nothing to close.
    if (iconv_failed(converter)) return false;
    iconv_close(converter);
    return true;
}
