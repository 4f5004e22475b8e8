/* What the C tests of the library share: checks that count failures, a
 * scratch folder per case, files in it, the sample help file, and the
 * runner of the cases named on the command line. */
#ifndef KWNDX_API_HARNESS_H
#define KWNDX_API_HARNESS_H

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <kwndx.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;
static char folder[] = "/tmp/kwndx-api-XXXXXX";

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                                            \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

#define CHECK_CODE(call, code)                                                                                         \
    do {                                                                                                               \
        int got_code_ = (call);                                                                                        \
        if (got_code_ != (code)) {                                                                                     \
            fprintf(stderr, "%s:%d: %s gave %d (%s), not %s\n", __FILE__, __LINE__, #call, got_code_,                  \
                    kwndx_error_text(got_code_), #code);                                                               \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* A path in the test's folder. */
static inline const char* path(const char* name) {
    static char paths[8][256];
    static int next;
    char* p = paths[next++ % 8];
    snprintf(p, sizeof paths[0], "%s/%s", folder, name);
    return p;
}

static inline void write_file(const char* name, const char* bytes, size_t length) {
    FILE* f = fopen(name, "wb");
    if (f == NULL || fwrite(bytes, 1, length, f) != length || fclose(f) != 0) {
        perror(name);
        exit(2);
    }
}

static inline void write_text(const char* name, const char* text) { write_file(name, text, strlen(text)); }

/* The whole file, NUL-terminated; `length` gets its length. */
static inline char* read_file(const char* name, size_t* length) {
    FILE* f = fopen(name, "rb");
    char* bytes = malloc(1 << 20);
    size_t got = f != NULL ? fread(bytes, 1, (1 << 20) - 1, f) : 0;
    if (f != NULL) fclose(f);
    bytes[got] = '\0';
    if (length != NULL) *length = got;
    return bytes;
}

static const char SAMPLE[] = "Vellmarch help\r\n"
                             "\r\n"
                             "@@INTRO\r\n"
                             "'Getting started\r\n"
                             "A line carrying the marker opens a topic.\r\n"
                             "\r\n"
                             "@@FILES\r\n"
                             "'Files and names\r\n"
                             "kwndx HELP reads HELP.MSG.\r\n"
                             "\r\n"
                             "@@EXIT\r\n"
                             "Exit statuses.\r\n";

/* A help file of `length` bytes written as `name` in the test's folder,
 * indexed, and opened. */
static inline kwndx_help* open_built(const char* name, const char* bytes, size_t length) {
    kwndx_help* help = NULL;
    write_file(path(name), bytes, length);
    CHECK_CODE(kwndx_build(path(name), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_open(path(name), NULL, &help, NULL), KWNDX_OK);
    return help;
}

/* A word for the loose lookup, and what kwndx_find() gives for it: the
 * code, the entry, how it matched (where something answers), how many
 * keywords answer, and where several do the first entries of the first
 * four, in the index's order. */
struct find_case {
    const char* word;
    int code;
    int entry;
    int how;
    int count;
    int candidates[4];
};

/* Runs each case on `help`, with room for four candidates. */
static inline void check_find_cases(kwndx_help* help, const struct find_case* cases, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        const struct find_case* c = &cases[i];
        int candidates[4] = {-1, -1, -1, -1};
        int k;
        kwndx_match match;
        memset(&match, 0, sizeof match);
        match.size = sizeof match;
        match.candidates = candidates;
        match.room = 4;
        CHECK_CODE(kwndx_find(help, c->word, strlen(c->word), &match), c->code);
        if (match.entry != c->entry || match.count != c->count ||
            (c->code != KWNDX_ERROR_NOT_FOUND && match.how != c->how)) {
            fprintf(stderr, "find \"%s\": entry %d how %d count %d\n", c->word, match.entry, match.how, match.count);
            ++failures;
        }
        if (c->code != KWNDX_ERROR_AMBIGUOUS) continue;
        for (k = 0; k < 4; ++k) CHECK(candidates[k] == (k < c->count ? c->candidates[k] : -1));
    }
}

static inline kwndx_help* open_sample(void) { return open_built("HELP.MSG", SAMPLE, strlen(SAMPLE)); }

struct api_case {
    const char* name;
    void (*run)(void);
};

/* Runs the case named on the command line, or every case, each in a
 * folder of its own. */
static inline int run_cases(const struct api_case* cases, size_t count, int argc, char** argv) {
    size_t i;
    int ran = 0;
    for (i = 0; i < count; ++i) {
        char command[300];
        if (argc > 1 && strcmp(argv[1], cases[i].name) != 0) continue;
        strcpy(folder, "/tmp/kwndx-api-XXXXXX");
        if (mkdtemp(folder) == NULL) return 2;
        cases[i].run();
        ++ran;
        snprintf(command, sizeof command, "rm -rf '%s'", folder);
        if (system(command) != 0) return 2;
    }
    if (ran == 0) {
        fprintf(stderr, "no case named %s\n", argc > 1 ? argv[1] : "");
        return 2;
    }
    if (failures > 0) fprintf(stderr, "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}

#endif
