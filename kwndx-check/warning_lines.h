// kwndx-check's warnings on a message file, as lines or JSON objects, and
// the entries that kwndx would write for it now.
#pragma once

#include <cstdint>
#include <kwndx.h>

#include "kwndx-check/check_request.h"
#include "platform/text_stream.h"

// An entry: as the index holds it, or as kwndx would write it now, with
// the place of its marker.
struct CheckEntry {
    char keyword[KWNDX_MAX_KEYWORD + 1];
    std::int64_t position;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = 0;
};

// Prints each warning on the request's message file to `out`: the line
// "NAME:LINE:COLUMN: warning: WHAT" (past --max-warnings only counted, and
// told in one last line), or with `json` a JSON object. Keeps the entries
// in `scanned` and their number in `count`. Returns the number of
// warnings, or -1 with `problem` saying why the file could not be read.
long long print_warnings(TextStream& out, const CheckRequest& names, bool json, CheckEntry scanned[KWNDX_MAX_ENTRIES],
                         int& count, kwndx_problem& problem);
