#include "platform/text_conversion.h"

#include <cerrno>
#include <iconv.h>

bool convert_whole(const char* to, const char* from, const char* bytes, std::size_t length, std::string& converted) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false; // NOLINT(performance-no-int-to-ptr)
    std::string input(bytes, length);
    converted.assign(4 * length + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = converted.data();
    std::size_t out_left = converted.size();
    bool whole = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) &&
                 iconv(converter, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1);
    int error = errno;
    iconv_close(converter);
    // An incomplete character at the end is no character of the text.
    if (!whole) {
        errno = error == EINVAL ? EILSEQ : error;
        return false;
    }
    converted.resize(converted.size() - out_left);
    return true;
}
