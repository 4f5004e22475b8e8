// Words for a person to paste into a shell, as in kwndx-check's advice.
#pragma once

#include <cstddef>

#include "platform/text_stream.h"

// Puts a word so that a shell reads it back as the same bytes: as it is
// when it holds only characters no shell treats specially, in single
// quotes when it holds others that a terminal can show, and in $'...'
// with \xNN for the bytes that cannot be shown (controls, bytes that are
// not valid UTF-8 and, on a terminal whose character set is not UTF-8,
// the bytes of a character that holds one of 80h to 9Fh) and \uNNNN for
// the bidirectional controls (where the locale is UTF-8, as a shell needs
// for \u; elsewhere as their bytes).
void text_put_shell_word(TextStream& stream, const char* word, std::size_t length);
