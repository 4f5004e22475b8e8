#include "signals.h"

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

sigset_t hold_termination_signals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &held, &previous);
    return previous;
}

void release_termination_signals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }
