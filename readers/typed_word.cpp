#include "readers/typed_word.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "platform/text_conversion.h"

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
    return convert_whole(charset, locale_charset().c_str(), word, std::strlen(word), converted);
}
