// The terminal as curses holds it: taken over full screen, on the
// alternate screen, and given back exactly as it was however the viewer
// ends.
#pragma once

#include <csignal>
#include <cwchar>

// Whether standard output is a terminal that a full screen can be drawn
// on: one that terminfo knows, and that can move its cursor.
bool terminal_can_show();

// Takes the terminal over: output to standard output, keys from standard
// input (or the process's terminal where standard input is not one).
// False where curses cannot (told on standard error by the caller).
bool start_terminal();

// Gives the terminal back as it was.
void stop_terminal();

// The signal (SIGINT, SIGTERM or SIGHUP) that asked the viewer to end, or
// 0. Once the terminal is given back, end_by_signal() ends the process by
// it, as if the viewer had never caught it.
int ending_signal();
[[noreturn]] void end_by_signal(int signal);

// The next key: a character or a curses key code (KEY_RESIZE, KEY_MOUSE,
// ...); `is_key` tells which. False when a signal asks the viewer to end.
bool next_key(wint_t& key, bool& is_key);
