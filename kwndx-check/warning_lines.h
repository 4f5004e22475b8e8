// kwndx-check's warnings on a message file, as lines or JSON objects, and
// the entries that kwndx would write for it now.
#pragma once

#include <cstdint>
#include <kwndx.h>

#include "kwndx-check/check_request.h"
#include "kwndx-check/check_writer.h"

// An entry: as the index holds it, or as kwndx would write it now, with
// the place of its marker.
struct CheckEntry {
    char keyword[KWNDX_MAX_KEYWORD + 1];
    std::int64_t position;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = 0;
};

// The warnings as kwndx-check prints them, through the output's writer:
// the line "NAME:LINE:COLUMN: warning: WHAT [KIND]" (past --max-warnings
// only counted, and told in one last line), or a JSON object (every one);
// and the entries that kwndx would write now, kept in `scanned` with their
// number in `count`.
struct WarningLines {
    CheckOutput* output;
    const CheckRequest* names;
    CheckEntry* scanned;
    int* count;
    long long warnings = 0; // those not of an ignored kind
    bool ended = false;
};

// The library's callbacks for them: a warning with its kind (one of an
// ignored kind is neither shown nor counted), an entry.
void print_warning(const kwndx_warned* warning, WarningLines& w);
void keep_scanned(int entry, const kwndx_scanned* found, WarningLines& w);

// Ends the warnings, once: the line that tells of those only counted.
void end_warnings(WarningLines& w);
