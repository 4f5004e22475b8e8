// The terminal as curses holds it: taken over full screen, on the
// alternate screen, and given back exactly as it was however the viewer
// ends.
#pragma once

#include <csignal>
#include <cstdio>
#include <cwchar>

#include "kwndx-view/screen_size.h"

// Whether standard output is a terminal that a full screen can be drawn
// on: one that terminfo knows, and that can move its cursor.
bool terminal_can_show();

// The terminal as the viewer holds it: curses' screen, and the terminal
// opened for keys where standard input is not one.
struct Terminal {
    void* screen = nullptr; // curses' SCREEN
    std::FILE* keys = nullptr;
    int keys_descriptor = 0; // what curses reads keys from
    // The signals the viewer takes are held back while it works, and let
    // through only while it waits for a key, with this mask: a signal that
    // comes between a look at `ending` and the wait cannot be missed.
    sigset_t waiting_mask{};
};

// Takes the terminal over: output to standard output, keys from standard
// input (or the process's terminal where standard input is not one).
// False where curses cannot (told on standard error by the caller).
bool start_terminal(Terminal& terminal);
// Gives the terminal back as it was.
void stop_terminal(Terminal& terminal);

// The signal (SIGINT, SIGTERM or SIGHUP) that asked the viewer to end, or
// 0. Once the terminal is given back, end_by_signal() ends the process by
// it, as if the viewer had never caught it.
int ending_signal();
[[noreturn]] void end_by_signal(int signal);

// What the wait for the next key ended with.
enum class Input {
    KEY,    // a key: `key` and `is_key` hold it
    ANSWER, // the descriptor watched beside the keys can be read
    STILL,  // no key came for the time asked
    END     // a signal asks the viewer to end, or the terminal is gone
};

// The next key: a character or a curses key code (KEY_RESIZE, KEY_MOUSE,
// ...); `is_key` tells which. `answer` (-1 for none) is watched while the
// viewer waits: a background task's pipe. With `still_ms` (-1: none), the
// wait ends with STILL where no key begins within it.
Input next_key(const Terminal& terminal, int answer, int still_ms, wint_t& key, bool& is_key);

// The terminal's rows and columns, as curses has them now.
ScreenSize terminal_size();

// What the mouse did, as the viewer takes it: the wheel (-1 up, 1 down),
// or a click of the first button at a cell.
struct Mouse {
    int wheel = 0;
    bool click = false;
    int row = -1;
    int column = -1;
};

// The mouse event that KEY_MOUSE announced; false where curses has none.
bool read_mouse(Mouse& mouse);
