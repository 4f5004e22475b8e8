// kwndx-view: the help file's topics, full screen on a terminal.
//
//   kwndx-view [--charset NAME] [--index FILE] filename[.msg] [KEYWORD]
//
// On a terminal, the viewer until the person quits: status 0. Where
// standard output is not a terminal, what kwndx-show prints, with its
// statuses. 2 for trouble.
#pragma once

int run_view(int argument_count, char** argument_list);
