// The search of a whole message file for a word: kwndx_search().
#pragma once

#include <cstddef>
#include <string>

#include "libkwndx/help_handle.h"
#include "libkwndx/internal.h"

// Hands `each` every line of the message file that holds `word` (the
// file's bytes; ASCII letters in either case), once each, in the file's
// order, walking it in a window of `window` bytes (0: a quarter of a MiB).
// A kwndx_code; KWNDX_ERROR_STOPPED where `each` stopped it.
int search_help(const kwndx_help& help, const std::string& word, kwndx_search_fn each, void* context,
                std::size_t window = 0);
