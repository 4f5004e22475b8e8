// The names of the two files, derived from the command line.
//
// A name whose last component (what follows its last '/') holds no '.'
// gets an upper-case extension; the folder part is kept as written:
//   HELP          HELP.MSG        HELP.NDX
//   A.B.C         A.B.C           A.NDX
//   sub.d/HELP    sub.d/HELP.MSG  sub.d/HELP.NDX
//   HELP OUT      HELP.MSG        OUT.NDX
//   HELP OUT.IDX  HELP.MSG        OUT.IDX
#pragma once

#include <string>

#include "libkwndx/internal.h"

// The message file named by the first argument.
std::string message_file_name(const char* first);

// The index file: the second argument, or with none the first one cut at
// the first '.' of its last component.
std::string index_file_name(const char* first, const char* second);
