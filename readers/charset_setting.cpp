/*
 * Looks the variable up anew each call, returning the environment's own string.
 */
#include "readers/charset_setting.h"

#include <cstdlib>

const char* charset_setting() {
    const char* named = std::getenv("KWNDX_CHARSET");
    return named != nullptr && named[0] != '\0' ? named : nullptr;
}
