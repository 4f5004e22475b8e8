// A short text converted whole from one character set to another.
#pragma once

#include <cstddef>
#include <string>

// Converts `length` bytes from the set `from` to the set `to` into
// `converted`. False, with errno set, when iconv knows no way between the
// two (EINVAL), or a character has no place in `to` or the text ends
// inside one (EILSEQ).
bool convert_whole(const char* to, const char* from, const char* bytes, std::size_t length, std::string& converted);
