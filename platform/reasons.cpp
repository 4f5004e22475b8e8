/*
 * Puts an error number into words: the program's own negative codes are matched first, and
 * everything else goes to strerror().
 */
#include "platform/reasons.h"

#include <cstring>

const char* reason_text(int error) {
    if (error == NOT_A_REGULAR_FILE) return "not a regular file";
    if (error == FILE_CHANGED) return "changed while it was read";
    if (error == INDEX_LOCKED) return "another program has held its lock for 5 seconds";
    if (error == UNSAFE_LINK)
        return "a symbolic link that another user owns, in a sticky folder anyone may write: not followed";
    return std::strerror(error);
}
