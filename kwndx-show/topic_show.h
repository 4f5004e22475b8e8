// kwndx-show: what a help viewer will show.
//
//   kwndx-show [--index FILE] [--charset NAME] filename[.msg] [KEYWORD]
//
// Without a keyword, one line per index entry: keyword, position and
// title, separated by tabs. With one, that topic's text. Status 0, 1 when
// the index has no such topic, 2 when a file cannot be opened or read, the
// index is malformed or points past the message file, or for a bad
// command line.
#pragma once

#include "readers/help_text.h" // the statuses, SHOW_FOUND to SHOW_TROUBLE

int run_show(int argument_count, char** argument_list);
