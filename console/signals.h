// Signals that end a run.
#pragma once

#include <csignal>

// A console that cannot take the output (a pipe whose reader has gone)
// must not end the run: writes to it fail instead, and are ignored.
void ignore_broken_pipe();

// A write past the file size limit (ulimit -f) must not end the process
// either: it fails with EFBIG, and is reported like any other failed write.
void ignore_file_size_limit();

// Holds SIGINT, SIGTERM and SIGHUP back while the index is written and
// put in place, so that an interrupted run leaves the old index or the
// new one whole. Returns what was held before, for
// release_termination_signals().
sigset_t hold_termination_signals();

// Lets a held signal through: one that arrived meanwhile ends the process
// now, by that signal, so that the caller still sees the interruption.
void release_termination_signals(const sigset_t& previous);
