#include "kwndx-view/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <curses.h>
#include <initializer_list>
#include <term.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t ending = 0;
SCREEN* viewer_screen = nullptr;
FILE* keys = nullptr; // the terminal opened for keys, where standard input is not one

void note_ending(int signal) { ending = signal; }

// SIGINT, SIGTERM and SIGHUP end the viewer, through its loop, which gives
// the terminal back first. No SA_RESTART: the wait for a key ends at once.
void catch_ending_signals() {
    struct sigaction action {};
    action.sa_handler = note_ending;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        // A signal the shell had ignored (as for a program started with
        // nohup) stays ignored.
        if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

} // namespace

bool terminal_can_show() {
    int error = 0;
    if (setupterm(nullptr, 1, &error) != OK) return false;
    // A terminal that cannot put the cursor anywhere cannot hold a screen.
    // tigetstr() gives (char*) -1 for a name that is no string capability.
    const char* move = tigetstr("cup");
    bool can = move != nullptr && reinterpret_cast<std::intptr_t>(move) != -1;
    del_curterm(cur_term);
    return can;
}

bool start_terminal() {
    std::setlocale(LC_ALL, "");
    catch_ending_signals();
    FILE* input = stdin;
    if (isatty(0) != 1) {
        keys = std::fopen("/dev/tty", "r");
        if (keys == nullptr) return false;
        input = keys;
    }
    viewer_screen = newterm(nullptr, stdout, input);
    if (viewer_screen == nullptr) return false;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    curs_set(0);
    // Esc alone is answered at once: no key of the viewer begins with it.
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    return true;
}

void stop_terminal() {
    if (viewer_screen == nullptr) return;
    endwin();
    delscreen(viewer_screen);
    viewer_screen = nullptr;
    if (keys != nullptr) std::fclose(keys);
    keys = nullptr;
}

int ending_signal() { return ending; }

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    kill(getpid(), signal);
    // Not reached: the signal ends the process.
    _exit(128 + signal);
}

bool next_key(wint_t& key, bool& is_key) {
    for (;;) {
        if (ending != 0) return false;
        errno = 0;
        int got = get_wch(&key);
        if (got == ERR) {
            // A signal that did not end the viewer; anything else (the
            // terminal gone) ends it as a quit would.
            if (ending == 0 && errno == EINTR) continue;
            return false;
        }
        is_key = got == KEY_CODE_YES;
        return true;
    }
}
