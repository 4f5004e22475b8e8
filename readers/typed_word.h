// A word a person typed (a keyword, a word to search for), as the library
// takes it.
#pragma once

#include <string>

// The word as the library takes it for a help in `charset`: with a set,
// in UTF-8, converted from the user's locale (LC_CTYPE; a C or POSIX
// locale's bytes are taken as UTF-8, as most terminals send them), for the
// library to convert to the file's set; with none (null), its bytes as
// typed, which are the file's own. False, with errno set, when iconv knows
// no way from the locale's set (EINVAL) or the word is not valid in it
// (EILSEQ).
bool typed_word_for_help(const char* word, const char* charset, std::string& taken);

// Whether `charset`, the help's, has a place for every character of the
// UTF-8 `word`. False, with errno set, when it has not (EILSEQ) or iconv
// does not know the set (EINVAL).
bool charset_holds(const char* charset, const std::string& word);

// Whether iconv knows `charset`, from it to UTF-8; errno set where not.
bool charset_known(const char* charset);
