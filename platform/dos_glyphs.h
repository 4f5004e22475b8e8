// The DOS code pages whose control bytes a PC's text screen shows as
// glyphs, as help files written on DOS use them: arrows, faces, suits.
#pragma once

// Whether iconv's name for a set is one of those code pages: CP437, CP850,
// CP852, CP857, CP860, CP861, CP862, CP863, CP865, CP866, CP869, in any
// case, as cp850, IBM866 or 852 as well.
bool is_dos_code_page(const char* charset);

// The glyph, as UTF-8, that the screen shows for a byte of 01h to 1Fh
// (but tab, LF and CR, which stay what they are) or 7Fh, after iconv has
// made it the control of the same value; null for any other byte.
const char* dos_glyph(unsigned char byte);
