#include "readers/library_reason.h"

#include <cerrno>
#include <kwndx.h>

#include "platform/diagnostics.h"

const char* library_reason(int code, int system_error) {
    switch (code) {
    case KWNDX_ERROR_SYSTEM: return reason_text(system_error);
    case KWNDX_ERROR_NO_INDEX: return reason_text(ENOENT);
    case KWNDX_ERROR_NOT_REGULAR: return reason_text(NOT_A_REGULAR_FILE);
    case KWNDX_ERROR_NO_MEMORY: return reason_text(ENOMEM);
    // The readers ask whether an entry is in place before they read its
    // text, and tell a stale index in words of their own: the stale error
    // of a read or a walk is a file that changed under it.
    case KWNDX_ERROR_STALE: return reason_text(FILE_CHANGED);
    case KWNDX_ERROR_LOCKED: return reason_text(INDEX_LOCKED);
    default: return kwndx_error_text(code);
    }
}
