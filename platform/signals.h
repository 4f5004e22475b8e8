// Signals that end a run.
#pragma once

#include <csignal>

// A console that cannot take the output (a pipe whose reader has gone)
// must not end the run: writes to it fail instead, and are ignored.
void ignore_broken_pipe();

// Holds SIGINT, SIGTERM and SIGHUP back while the index is written and
// closed, so that an interrupted run leaves it either empty or whole.
// Returns what was held before, for release_termination_signals().
sigset_t hold_termination_signals();

// Lets a held signal through: one that arrived meanwhile ends the process
// now, by that signal, so that the caller still sees the interruption.
void release_termination_signals(const sigset_t& previous);
