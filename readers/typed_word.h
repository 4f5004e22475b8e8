// A word a person typed, for matching against the bytes of a file.
#pragma once

#include <string>

// Converts `word`, in the character set of the user's locale (LC_CTYPE),
// into `charset`, the file's. False, with errno set, when iconv knows no
// way between the two (EINVAL) or a character of the word has no place in
// the file's set (EILSEQ).
bool word_in_charset(const char* word, const char* charset, std::string& converted);
