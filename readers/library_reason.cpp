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
    default: return kwndx_error_text(code);
    }
}
