// The output path's fast path, for its own use.
#pragma once

#include <cstddef>

#include "platform/printer.h"

// Puts the run of plain bytes at `bytes` (printable ASCII but the five
// that markup uses, tab, LF, and CR LF where it shows as LF), which pass
// as they are in every setting, and returns its length: most help is long
// runs of them. Nothing is put where a character or a CR is pending.
std::size_t put_plain_run(Printer& p, const unsigned char* bytes, std::size_t length);
