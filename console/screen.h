// The text screen.
#pragma once

// Clears the controlling terminal to light grey on black and puts the
// cursor in its top-left corner, then hands the terminal's own default
// attributes back to the text that follows. The sequence goes to the
// terminal itself, never to standard output, so that redirected output
// holds no escape bytes. Without a controlling terminal, or where TERM is
// unset, empty or "dumb", it does nothing.
void clear_terminal_screen();
