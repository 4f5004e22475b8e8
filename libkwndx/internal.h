// Included by every header of the library's own: the programs stand on
// kwndx.h alone, and the build stops one that reaches past it.
#pragma once

#ifndef KWNDX_INTERNAL
#error "a header of libkwndx's own: include kwndx.h"
#endif
