#include "kwndx-view/terminal.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <cwchar>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include "kwndx-view/key_bytes.h"

namespace {

// Set by the signal handler: the one state a handler may touch.
volatile std::sig_atomic_t ending = 0;

void note_ending(int signal) { ending = signal; }

// SIGINT, SIGTERM and SIGHUP end the viewer, through its loop, which gives
// the terminal back first. No SA_RESTART: the wait for a key ends at once.
// They are held back, with SIGWINCH (whose handler is curses'), save while
// the viewer waits for a key: see next_key().
void catch_ending_signals(Terminal& terminal) {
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
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &terminal.waiting_mask);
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

bool start_terminal(Terminal& terminal) {
    // Characters alone are the locale's to say: the other categories,
    // each a file to open, change nothing the viewer shows.
    std::setlocale(LC_CTYPE, "");
    catch_ending_signals(terminal);
    FILE* input = stdin;
    if (isatty(0) != 1) {
        terminal.keys = std::fopen("/dev/tty", "r");
        if (terminal.keys == nullptr) return false;
        input = terminal.keys;
    }
    terminal.keys_descriptor = fileno(input);
    terminal.screen = newterm(nullptr, stdout, input);
    if (terminal.screen == nullptr) return false;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE); // all eight bits of a byte typed
    intrflush(stdscr, FALSE);
    curs_set(0);
    // Esc alone is answered at once: no key of the viewer begins with it.
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    // Until its first endwin(), ncurses 6.4 takes the screen for one that
    // a low-level terminfo program drives, and writes out every cursor move
    // of an update at once: a new screen went out in 49 writes, two a line.
    // Leaving it here, before anything is drawn, and coming back at the
    // first refresh, has each update go out in one write, as less's does.
    endwin();
    return true;
}

void stop_terminal(Terminal& terminal) {
    if (terminal.screen == nullptr) return;
    endwin();
    delscreen(static_cast<SCREEN*>(terminal.screen));
    terminal.screen = nullptr;
    if (terminal.keys != nullptr) std::fclose(terminal.keys);
    terminal.keys = nullptr;
    sigprocmask(SIG_SETMASK, &terminal.waiting_mask, nullptr);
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

namespace {

// How long the rest of a character begun at the end of what was typed is
// waited for: a terminal sends a character's bytes together.
constexpr int REST_OF_CHARACTER_MS = 100;

// Waits until a key may be read, for `wait_ms` (-1: as long as it takes),
// with the viewer's signals let through for the wait alone (ppoll sets
// the mask and waits in one step). GONE where the terminal hung up.
enum class Waited { READY, ANSWER, TIMED_OUT, SIGNALLED, GONE };

Waited wait_for_keys(const Terminal& terminal, int answer, int wait_ms) {
    pollfd watched[2] = {{terminal.keys_descriptor, POLLIN, 0}, {answer, POLLIN, 0}};
    timespec limit{wait_ms / 1000, static_cast<long>(wait_ms % 1000) * 1000000L};
    nfds_t count = answer >= 0 ? 2 : 1;
    int got = ppoll(watched, count, wait_ms < 0 ? nullptr : &limit, &terminal.waiting_mask);
    if (got < 0) return errno == EINTR ? Waited::SIGNALLED : Waited::GONE;
    if (got == 0) return Waited::TIMED_OUT;
    // Keys first: what was typed is done before the answer is heard.
    if ((watched[0].revents & POLLIN) != 0) return Waited::READY;
    if (watched[0].revents != 0) return Waited::GONE;
    return Waited::ANSWER; // readable, or its writer gone
}

} // namespace

// Keys are read a byte at a time and put together here, in the locale's
// set, rather than by get_wch(): curses waits for good on a byte that
// begins or continues no character (0x94 from a Latin-1 terminal or a
// Meta key, or the rest of a mouse report cut in two), and no key after
// it is read. Such a byte is dropped, and so is a character cut short.
//
// curses is asked only for what it holds or can read at once; the wait
// itself is wait_for_keys(), the one place the viewer's signals come in.
Input next_key(const Terminal& terminal, int answer, int still_ms, wint_t& key, bool& is_key) {
    KeyBytes pending;
    // Told readable, yet curses read nothing: the terminal is at its end.
    bool told_ready = false;
    timeout(0);
    for (;;) {
        if (ending != 0) return Input::END;
        int got = getch();
        if (got == ERR) {
            if (told_ready) return Input::END;
            // The rest of a character is waited for alone.
            int watched = pending.held > 0 ? -1 : answer;
            switch (wait_for_keys(terminal, watched, pending.held > 0 ? REST_OF_CHARACTER_MS : still_ms)) {
            case Waited::READY: told_ready = true; break;
            case Waited::ANSWER: return Input::ANSWER;
            // A resize shows as KEY_RESIZE at the next getch(); an ending
            // signal at the top of the loop.
            case Waited::SIGNALLED: break;
            // The rest of a character never came: it is dropped.
            case Waited::TIMED_OUT:
                if (pending.held == 0) return Input::STILL;
                pending.held = 0;
                break;
            case Waited::GONE: return Input::END;
            }
            continue;
        }
        told_ready = false;
        if (got >= KEY_MIN) {
            key = static_cast<wint_t>(got);
            is_key = true;
            return Input::KEY;
        }
        pending.bytes[pending.held++] = static_cast<char>(got);
        if (decode_key_bytes(pending, key) == Decoded::WHOLE) {
            is_key = false;
            return Input::KEY;
        }
    }
}

ScreenSize terminal_size() { return ScreenSize{LINES, COLS}; }

bool read_mouse(Mouse& mouse) {
    MEVENT event{};
    if (getmouse(&event) != OK) return false;
    if ((event.bstate & BUTTON4_PRESSED) != 0) mouse.wheel = -1;
    if ((event.bstate & BUTTON5_PRESSED) != 0) mouse.wheel = 1;
    mouse.click = (event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED)) != 0;
    mouse.row = event.y;
    mouse.column = event.x;
    return true;
}
