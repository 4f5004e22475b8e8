// kwndx's console during a build: a progress line for each keyword, and
// the notice at the limit of 200.
#pragma once

#include <csignal>
#include <kwndx.h>

// A build's progress: whether it is shown, and the signals held back
// while the index is written.
struct BuildProgress {
    bool quiet = false; // --quiet: no progress lines
    bool signals_held = false;
    sigset_t before_holding{};
};

// The build's progress callback (`progress` a BuildProgress): prints the
// step on the console unless quiet, and holds SIGINT, SIGTERM and SIGHUP
// back from the moment the index is written, so that an interrupted run
// leaves the old index or the new one whole. Always goes on.
int show_build_step(const kwndx_build_step* step, void* progress);

// Lets the held signals through again, after the build: one that arrived
// meanwhile ends the process now.
void release_held_signals(BuildProgress& progress);
