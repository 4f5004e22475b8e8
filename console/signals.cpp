/*
 * Sets how the process meets signals: two are ignored from then on, three are blocked until the
 * earlier mask is put back.
 */
#include "console/signals.h"

namespace {

const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void ignore_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

sigset_t hold_termination_signals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : TERMINATION_SIGNALS) sigaddset(&held, signal_number);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &held, &previous);
    return previous;
}

// Restoring the whole mask keeps blocked what was blocked before the hold.
void release_termination_signals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }
