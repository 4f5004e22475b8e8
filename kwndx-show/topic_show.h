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

constexpr int SHOW_FOUND = 0;
constexpr int SHOW_NO_TOPIC = 1;
constexpr int SHOW_OUT_OF_DATE = 1; // shown all the same, from a stale index
constexpr int SHOW_TROUBLE = 2;

int run_show(int argument_count, char** argument_list);

struct ShowRequest;
// What the command line asked, shown on standard output with `program`
// naming the diagnostics: the status to end with. Standard output's
// descriptor is open.
int show_request(const char* program, const ShowRequest& request);
