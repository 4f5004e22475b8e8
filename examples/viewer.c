/* viewer: prints one topic of a help file, as a program that shows its
 * help would, with libkwndx.
 *
 *     viewer MESSAGE_FILE KEYWORD
 *
 * MESSAGE_FILE is named as kwndx names it (HELP for HELP.MSG); its index
 * is the one kwndx derives. The topic's text goes to standard output with
 * LF line ends, as `kwndx-show MESSAGE_FILE KEYWORD` writes it into a
 * pipe. On a terminal, text and names are shown safely: a control byte
 * or a byte that is not valid UTF-8 in the help file, or in a name, shows
 * as '?', so that nothing in them can move the cursor, set the window's
 * title or clear the screen. On any failure the library's words for it
 * go to standard error, and the status is 1.
 *
 * Build: cc viewer.c $(pkg-config --cflags --libs kwndx) -o viewer
 */
#include <errno.h>
#include <kwndx.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* A name from the command line or a file, on standard error: as it is into
 * a file or a pipe, and on a terminal with every byte that is not
 * printable ASCII as '?'. */
static void put_name(const char* name) {
    int terminal = isatty(2);
    for (; *name != '\0'; ++name) {
        unsigned char byte = (unsigned char)*name;
        fputc(!terminal || (byte >= 0x20 && byte < 0x7F) ? byte : '?', stderr);
    }
}

static int fail(const char* name, int code) {
    int error = errno;
    fputs("viewer: ", stderr);
    put_name(name);
    fprintf(stderr, ": %s\n", code == KWNDX_ERROR_SYSTEM ? strerror(error) : kwndx_error_text(code));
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
    /* The library's terminal filter where a person reads the text. */
    unsigned flags = KWNDX_TEXT_LF | (isatty(1) ? KWNDX_TEXT_TERMINAL : 0u);
    if (argc != 3) {
        fprintf(stderr, "usage: viewer MESSAGE_FILE KEYWORD\n");
        return 1;
    }
    if (kwndx_message_name(argv[1], message, sizeof message, NULL) != KWNDX_OK)
        return fail(argv[1], KWNDX_ERROR_ARGUMENT);
    code = kwndx_open(message, NULL, &help, &problem);
    if (code == KWNDX_ERROR_MALFORMED) {
        fputs("viewer: ", stderr);
        put_name(message);
        fprintf(stderr, ": at byte %lld: %s\n", (long long)problem.offset, problem.expected);
        return 1;
    }
    if (code != KWNDX_OK) return fail(message, code);
    code = kwndx_lookup(help, argv[2], strlen(argv[2]), &entry);
    if (code == KWNDX_OK) code = kwndx_text_open(help, entry, NULL, flags, &text);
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
