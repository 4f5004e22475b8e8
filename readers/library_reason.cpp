#include "readers/library_reason.h"

#include <kwndx.h>

std::string library_reason(int code, int system_error) {
    // The readers ask whether an entry is in place before they read its
    // text, and tell a stale index in words of their own: the stale error
    // of a read or a walk is a file that changed under it, as the
    // library's words for a problem say.
    kwndx_problem problem{};
    problem.code = code;
    problem.system_error = system_error;
    char reason[256];
    kwndx_problem_text(&problem, reason, sizeof reason, nullptr);
    return reason;
}
