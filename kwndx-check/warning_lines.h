// kwndx-check's warnings on a message file, as lines or JSON objects.
#pragma once

#include <cstdint>
#include <kwndx.h>

#include "kwndx-check/check_request.h"
#include "kwndx-check/check_writer.h"

// The warnings as kwndx-check prints them, through the output's writer:
// the line "NAME:LINE:COLUMN: warning: WHAT [KIND]" (past --max-warnings
// only counted, and told in one last line), or a JSON object (every one).
struct WarningLines {
    CheckOutput* output;
    const CheckRequest* names;
    long long warnings = 0; // those not of an ignored kind
    bool ended = false;
};

// The library's callback for them: a warning with its kind (one of an
// ignored kind is neither shown nor counted).
void print_warning(const kwndx_warned* warning, WarningLines& w);

// Ends the warnings, once: the line that tells of those only counted.
void end_warnings(WarningLines& w);
