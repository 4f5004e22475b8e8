/*
 * Sets what signals do to a run: the termination signals can be held back, or made to unlink one
 * named file before they end the process. The path and its flag are shared with the handler, so
 * they change only while those signals are blocked. A hold returns the earlier mask and the
 * release restores it, so holds can nest.
 */
#include "platform/signals.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, so a plain buffer: no allocation, no lock.
char path_to_remove[PATH_MAX];
volatile sig_atomic_t removal_named = 0;
bool handlers_installed = false;

// The signal stays blocked while its handler runs, so the raised one arrives on return and ends
// the process by the default action.
void remove_and_end(int signal_number) {
    if (removal_named != 0) unlink(path_to_remove);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void install_handlers() {
    for (int signal_number : TERMINATION_SIGNALS) {
        struct sigaction action {};
        // A signal ignored from the start, as under nohup, stays ignored.
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
    handlers_installed = true;
}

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

void release_termination_signals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void remove_on_termination(const char* path) {
    sigset_t previous = hold_termination_signals();
    removal_named = 0;
    if (path != nullptr && std::strlen(path) < sizeof path_to_remove) {
        std::strcpy(path_to_remove, path);
        removal_named = 1;
        if (!handlers_installed) install_handlers();
    }
    release_termination_signals(previous);
}
