// kwndx's console during a build: a progress line for each keyword, and
// the notice at the limit of 200.
#pragma once

#include <kwndx.h>

// The build's progress callback: prints the step on the console unless
// `quiet` (a bool) says not to, and holds SIGINT, SIGTERM and SIGHUP back
// from the moment the index is written, so that an interrupted run leaves
// the old index or the new one whole. Always goes on.
int show_build_step(const kwndx_build_step* step, void* quiet);

// Lets the held signals through again, after the build: one that arrived
// meanwhile ends the process now.
void release_held_signals();
