#include "platform/text_conversion.h"

#include <cerrno>
#include <iconv.h>
#include <sys/mman.h>

namespace {

// The C library loads a character set's converter as a shared object,
// and says EINVAL, as for a set it does not know, when there is no room
// to map it (ulimit -v): whether a few megabytes of address space could
// still be had tells the two apart. Nothing is touched, nothing is kept.
bool address_space_to_spare() {
    constexpr std::size_t PROBE_BYTES = std::size_t{8} << 20;
    void* probe = mmap(nullptr, PROBE_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, PROBE_BYTES);
    return true;
}

} // namespace

iconv_t open_iconv(const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    if (iconv_failed(converter) && errno == EINVAL && !address_space_to_spare()) errno = ENOMEM;
    return converter;
}

bool convert_whole(const char* to, const char* from, const char* bytes, std::size_t length, std::string& converted) {
    iconv_t converter = open_iconv(to, from);
    if (iconv_failed(converter)) return false;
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
