/* F1 help in a curses application: the application's screen, and on F1
 * the help topic for what it shows, in kwndx-view, with the terminal
 * handed over and the application's screen drawn again after it.
 *
 *   cc f1_help.c -lncursesw -o f1_help && ./f1_help HELP.MSG KEYWORD
 */
#define _POSIX_C_SOURCE 200809L
#include <curses.h>
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

/* Runs the viewer on the terminal the application has, and waits for it. */
static int show_help(char* help_file, char* keyword) {
    char* arguments[] = {"kwndx-view", help_file, keyword, NULL};
    pid_t viewer;
    int status = -1;
    def_prog_mode(); /* the application's terminal modes, kept */
    endwin();        /* the terminal as the viewer expects to find it */
    if (posix_spawnp(&viewer, "kwndx-view", NULL, NULL, arguments, environ) == 0) {
        while (waitpid(viewer, &status, 0) < 0 && errno == EINTR) {
        }
    }
    reset_prog_mode(); /* the application's modes again */
    refresh();         /* ... and its screen, as it was */
    return status;
}

int main(int argc, char** argv) {
    int key;
    if (argc != 3) return 2;
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    mvaddstr(0, 0, "The application's own screen");
    mvaddstr(2, 0, "F1: help on this field    q: quit");
    refresh();
    while ((key = getch()) != 'q') {
        if (key == KEY_F(1)) {
            int status = show_help(argv[1], argv[2]);
            mvprintw(4, 0, "The viewer ended with status %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            refresh();
        }
    }
    endwin();
    return 0;
}
