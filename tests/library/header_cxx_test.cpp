// The public header alone, as a C++ program includes it.
#include <kwndx.h>

static_assert(KWNDX_VERSION_MAJOR == 1, "the header's ABI is 1");

int kwndx_header_compiles_as_cxx() { return kwndx_version_number() + KWNDX_MAX_ENTRIES; }
