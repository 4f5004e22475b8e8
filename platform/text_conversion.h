// Character sets through iconv: a converter opened, telling an unknown set
// from too little memory, and a short text converted whole.
#pragma once

#include <cstddef>
#include <iconv.h>
#include <string>

// iconv_open(), but where it fails for want of address space to load the
// set's converter (ulimit -v), errno is ENOMEM: the C library says EINVAL
// then, as for a set it does not know. (iconv_t)-1 on failure.
iconv_t open_iconv(const char* to, const char* from);
inline bool iconv_failed(iconv_t converter) {
    return converter == reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

// Converts `length` bytes from the set `from` to the set `to` into
// `converted`. False, with errno set, when iconv knows no way between the
// two (EINVAL), or a character has no place in `to` or the text ends
// inside one (EILSEQ).
bool convert_whole(const char* to, const char* from, const char* bytes, std::size_t length, std::string& converted);
