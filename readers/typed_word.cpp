#include "readers/typed_word.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

// The user's character set, read without making the locale the program's.
std::string locale_charset() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
    std::string name = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return name;
}

} // namespace

bool word_in_charset(const char* word, const char* charset, std::string& converted) {
    iconv_t converter = iconv_open(charset, locale_charset().c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false; // NOLINT(performance-no-int-to-ptr)
    std::string input = word;
    converted.assign(4 * input.size() + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = converted.data();
    std::size_t out_left = converted.size();
    bool whole = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) &&
                 iconv(converter, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1);
    int error = errno;
    iconv_close(converter);
    // An incomplete character at the end is no character of the word.
    if (!whole) {
        errno = error == EINVAL ? EILSEQ : error;
        return false;
    }
    converted.resize(converted.size() - out_left);
    return true;
}
