// kwndx-check: is an index current, and what in the message file will
// surprise the viewer.
//
//   kwndx-check [--strict] filename[.msg] [filename[.ndx]]
//
// Status 0 when the index holds exactly the bytes kwndx would write now,
// 1 when it is malformed or stale (or, with --strict, on any warning), 2
// when a file cannot be opened or read, or for a bad command line.
#pragma once

constexpr int CHECK_CURRENT = 0;
constexpr int CHECK_DIFFERS = 1;
constexpr int CHECK_TROUBLE = 2;

int run_check(int argument_count, char** argument_list);
