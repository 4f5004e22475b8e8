// A failure of the library in the words the readers use for every other
// failure: the system's for a system call, "changed while it was read"
// for the stale error of a read, else the library's own.
#pragma once

#include <string>

std::string library_reason(int code, int system_error);
