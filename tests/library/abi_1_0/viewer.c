/* viewer: prints one topic of a help file, as a program that shows its
 * help would, with libkwndx.
 *
 *     viewer MESSAGE_FILE KEYWORD
 *
 * MESSAGE_FILE is named as kwndx names it (HELP for HELP.MSG); its index
 * is the one kwndx derives. The topic's text goes to standard output with
 * LF line ends, as `kwndx-show MESSAGE_FILE KEYWORD` writes it into a
 * pipe. On any failure the library's words for it go to standard error,
 * and the status is 1.
 *
 * Build: cc viewer.c $(pkg-config --cflags --libs kwndx) -o viewer
 */
#include <errno.h>
#include <kwndx.h>
#include <stdio.h>
#include <string.h>

static int fail(const char* name, int code) {
    if (code == KWNDX_ERROR_SYSTEM)
        fprintf(stderr, "viewer: %s: %s\n", name, strerror(errno));
    else
        fprintf(stderr, "viewer: %s: %s\n", name, kwndx_error_text(code));
    return 1;
}

int main(int argc, char** argv) {
    char message[4096];
    kwndx_help* help = NULL;
    kwndx_problem problem;
    kwndx_text* text = NULL;
    char buffer[65536];
    size_t got = 0;
    int entry = -1;
    int code;
    if (argc != 3) {
        fprintf(stderr, "usage: viewer MESSAGE_FILE KEYWORD\n");
        return 1;
    }
    if (kwndx_message_name(argv[1], message, sizeof message, NULL) != KWNDX_OK)
        return fail(argv[1], KWNDX_ERROR_ARGUMENT);
    code = kwndx_open(message, NULL, &help, &problem);
    if (code == KWNDX_ERROR_MALFORMED) {
        fprintf(stderr, "viewer: %s: at byte %lld: %s\n", message, (long long)problem.offset, problem.expected);
        return 1;
    }
    if (code != KWNDX_OK) return fail(message, code);
    code = kwndx_lookup(help, argv[2], strlen(argv[2]), &entry);
    if (code == KWNDX_OK) code = kwndx_text_open(help, entry, NULL, KWNDX_TEXT_LF, &text);
    while (code == KWNDX_OK && (code = kwndx_text_read(text, buffer, sizeof buffer, &got)) == KWNDX_OK && got > 0) {
        if (fwrite(buffer, 1, got, stdout) != got) break;
    }
    kwndx_text_close(text);
    kwndx_close(help);
    if (code != KWNDX_OK) return fail(argv[2], code);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "viewer: standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
