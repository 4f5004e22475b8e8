#include "platform/reasons.h"

#include <cstring>

const char* reason_text(int error) {
    if (error == NOT_A_REGULAR_FILE) return "not a regular file";
    if (error == FILE_CHANGED) return "changed while it was read";
    if (error == INDEX_LOCKED) return "another program has held its lock for 5 seconds";
    return std::strerror(error);
}
