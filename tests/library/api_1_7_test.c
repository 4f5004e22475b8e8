/* What 1.7 brought, from C: one topic in one call (kwndx_read_topic), into
 * the caller's buffer as snprintf writes or into memory the library makes,
 * with every check a handle makes, and the same bytes a handle reads. */
#define _DEFAULT_SOURCE /* mkdtemp */
#include "api_harness.h"

/* A help whose topics straddle what one read takes: BIG is longer than the
 * library's first window; SMALL is short; LATIN's text is in CP437. */
static char* help_of_sizes(size_t* length) {
    size_t room = 300000, used = 0, i;
    char* b = malloc(room);
    used += (size_t)sprintf(b + used, "@@SMALL\r\n'A short one\r\nshort text\r\n");
    used += (size_t)sprintf(b + used, "@@BIG\r\n'A long one\r\n");
    for (i = 0; i < 3000; ++i) used += (size_t)sprintf(b + used, "line %04zu of the long topic, long enough\r\n", i);
    used += (size_t)sprintf(b + used, "@@LATIN\r\nd\x82j\x85 vu\r\n");
    *length = used;
    return b;
}

/* The text of `keyword` as a handle reads it (flags and set as given). */
static char* handle_text(const char* message, const char* keyword, const char* charset, unsigned flags,
                         size_t* length) {
    kwndx_help* h = NULL;
    kwndx_text* text = NULL;
    int entry = -1;
    size_t got = 0, used = 0, room = 1 << 20;
    char* bytes = malloc(room);
    CHECK_CODE(kwndx_open(message, NULL, &h, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_lookup(h, keyword, strlen(keyword), &entry), KWNDX_OK);
    CHECK_CODE(kwndx_text_open(h, entry, charset, flags, &text), KWNDX_OK);
    do {
        CHECK_CODE(kwndx_text_read(text, bytes + used, 4096, &got), KWNDX_OK);
        used += got;
    } while (got > 0 && used + 4096 < room);
    kwndx_text_close(text);
    kwndx_close(h);
    *length = used;
    return bytes;
}

/* A row: the keyword in the sample help (or `message` named in the
 * folder), the buffer's size (-1: the library's memory), the options, and
 * what comes back: the code, the bytes in the buffer, the length told. */
struct read_case {
    const char* message;
    const char* keyword;
    long size;
    const char* charset;
    unsigned flags;
    int code;
    const char* text;
    size_t length;
};

static void check_read_case(const struct read_case* c) {
    char buffer[256];
    char* allocated = (char*)1;
    size_t length = 99;
    kwndx_problem problem;
    kwndx_read_options options;
    int code;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.charset = c->charset;
    options.flags = c->flags;
    memset(buffer, 'Z', sizeof buffer);
    if (c->size < 0) {
        code = kwndx_read_topic(path(c->message), c->keyword, strlen(c->keyword), &options, NULL, 0, &allocated,
                                &length, &problem);
    } else {
        code = kwndx_read_topic(path(c->message), c->keyword, strlen(c->keyword), &options, c->size > 0 ? buffer : NULL,
                                (size_t)c->size, NULL, &length, &problem);
    }
    if (code != c->code || length != c->length || problem.code != c->code) {
        fprintf(stderr, "%s %s size %ld: code %d (problem %d), length %zu\n", c->message, c->keyword, c->size, code,
                problem.code, length);
        ++failures;
    }
    if (c->size < 0) {
        CHECK((c->code == KWNDX_OK) == (allocated != NULL));
        if (allocated != NULL) CHECK(memcmp(allocated, c->text, strlen(c->text) + 1) == 0);
        kwndx_free(allocated);
    } else if (c->size > 0) {
        if (memcmp(buffer, c->text, strlen(c->text) + 1) != 0) {
            fprintf(stderr, "%s %s size %ld: gave \"%s\"\n", c->message, c->keyword, c->size, buffer);
            ++failures;
        }
        /* Nothing past the size the caller gave. */
        CHECK(buffer[c->size] == 'Z');
    }
}

static void test_table(void) {
    static const struct read_case cases[] = {
        {"HELP.MSG", "FILES", 200, NULL, 0, KWNDX_OK, "kwndx HELP reads HELP.MSG.\r\n\r\n", 30},
        {"HELP.MSG", "EXIT", 200, NULL, 0, KWNDX_OK, "Exit statuses.\r\n", 16},
        {"HELP.MSG", "FILES", -1, NULL, 0, KWNDX_OK, "kwndx HELP reads HELP.MSG.\r\n\r\n", 30},
        {"HELP.MSG", "FILES", 200, NULL, KWNDX_TEXT_LF, KWNDX_OK, "kwndx HELP reads HELP.MSG.\n\n", 28},
        /* Too small: the first size - 1 bytes, and the length that needs
         * one more byte, as snprintf gives it. */
        {"HELP.MSG", "FILES", 11, NULL, 0, KWNDX_OK, "kwndx HELP", 30},
        {"HELP.MSG", "FILES", 30, NULL, 0, KWNDX_OK, "kwndx HELP reads HELP.MSG.\r\n\r", 30},
        {"HELP.MSG", "FILES", 31, NULL, 0, KWNDX_OK, "kwndx HELP reads HELP.MSG.\r\n\r\n", 30},
        {"HELP.MSG", "FILES", 1, NULL, 0, KWNDX_OK, "", 30},
        {"HELP.MSG", "FILES", 0, NULL, 0, KWNDX_OK, "", 30},
        {"HELP.MSG", "FILES", 11, NULL, KWNDX_TEXT_LF, KWNDX_OK, "kwndx HELP", 28},
        {"HELP.MSG", "NOSUCH", 200, NULL, 0, KWNDX_ERROR_NOT_FOUND, "", 0},
        {"HELP.MSG", "NOSUCH", -1, NULL, 0, KWNDX_ERROR_NOT_FOUND, "", 0},
        {"HELP.MSG", "FILES", 200, "NO-SUCH-SET", 0, KWNDX_ERROR_CHARSET, "", 0},
        {"GONE.MSG", "FILES", 200, NULL, 0, KWNDX_ERROR_SYSTEM, "", 0},
        {"NOINDEX.MSG", "FILES", 200, NULL, 0, KWNDX_ERROR_NO_INDEX, "", 0},
        /* The message file changed since it was indexed: FILES moved. */
        {"STALE.MSG", "FILES", 200, NULL, 0, KWNDX_ERROR_STALE, "", 0},
        {"STALE.MSG", "FILES", -1, NULL, 0, KWNDX_ERROR_STALE, "", 0},
        /* ... unless the index is trusted, as a viewer that says so does. */
        {"STALE.MSG", "FILES", 200, NULL, KWNDX_TEXT_AS_INDEXED, KWNDX_OK,
         "es and names\r\nkwndx HELP reads HELP.MSG.\r\n\r\n", 44},
        /* A topic added since: the index lacks it, the file has it. */
        {"STALE.MSG", "ADDED", 200, NULL, 0, KWNDX_ERROR_STALE, "", 0},
        {"SIZES.MSG", "SMALL", 200, NULL, 0, KWNDX_OK, "short text\r\n", 12},
        {"SIZES.MSG", "LATIN", 200, "CP437", 0, KWNDX_OK, "d\xc3\xa9j\xc3\xa0 vu\r\n", 11},
        {"SIZES.MSG", "LATIN", -1, "CP437", KWNDX_TEXT_LF, KWNDX_OK, "d\xc3\xa9j\xc3\xa0 vu\n", 10},
        {"SIZES.MSG", "LATIN", 4, "CP437", 0, KWNDX_OK, "d\xc3\xa9", 11},
        {"SIZES.MSG", "LATIN", 200, NULL, 0, KWNDX_OK, "d\x82j\x85 vu\r\n", 9},
        {"SIZES.MSG", "BIG", 20, NULL, 0, KWNDX_OK, "line 0000 of the lo", 3000 * 42},
        {"SIZES.MSG", "BIG", 20, NULL, KWNDX_TEXT_LF, KWNDX_OK, "line 0000 of the lo", 3000 * 41},
        /* A flag with no meaning for one read. */
        {"HELP.MSG", "FILES", 200, NULL, KWNDX_TEXT_OPEN_END, KWNDX_ERROR_ARGUMENT, "", 0},
    };
    size_t i, length = 0;
    char* sizes = help_of_sizes(&length);
    char stale[sizeof SAMPLE + 64];
    kwndx_help* h = open_sample();
    kwndx_close(h);
    write_text(path("NOINDEX.MSG"), SAMPLE);
    write_text(path("STALE.MSG"), SAMPLE);
    CHECK_CODE(kwndx_build(path("STALE.MSG"), NULL, NULL, NULL), KWNDX_OK);
    snprintf(stale, sizeof stale, "@@ADDED\r\nnew\r\n%s", SAMPLE);
    write_text(path("STALE.MSG"), stale);
    write_file(path("SIZES.MSG"), sizes, length);
    CHECK_CODE(kwndx_build(path("SIZES.MSG"), NULL, NULL, NULL), KWNDX_OK);
    free(sizes);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) check_read_case(&cases[i]);
}

/* Every topic of both helps, through every way in, gives the bytes a
 * handle reads: the one read that lands in the caller's buffer, the text
 * a topic longer than it takes, the library's memory, a conversion. */
static void test_same_as_a_handle(void) {
    static const char* const keywords[] = {"INTRO", "FILES", "EXIT", "SMALL", "BIG", "LATIN"};
    static const unsigned flags[] = {0, KWNDX_TEXT_LF, KWNDX_TEXT_TERMINAL};
    static char buffer[200000];
    size_t length = 0, k, f, set;
    char* sizes = help_of_sizes(&length);
    kwndx_help* h = open_sample();
    kwndx_close(h);
    write_file(path("SIZES.MSG"), sizes, length);
    CHECK_CODE(kwndx_build(path("SIZES.MSG"), NULL, NULL, NULL), KWNDX_OK);
    free(sizes);
    for (k = 0; k < sizeof keywords / sizeof keywords[0]; ++k) {
        const char* message = path(k < 3 ? "HELP.MSG" : "SIZES.MSG");
        for (f = 0; f < sizeof flags / sizeof flags[0]; ++f) {
            for (set = 0; set < 2; ++set) {
                const char* charset = set ? "CP437" : NULL;
                size_t expected_length = 0, got = 0;
                char* expected = handle_text(message, keywords[k], charset, flags[f], &expected_length);
                char* allocated = NULL;
                kwndx_read_options options;
                memset(&options, 0, sizeof options);
                options.size = sizeof options;
                options.charset = charset;
                options.flags = flags[f];
                CHECK_CODE(kwndx_read_topic(message, keywords[k], strlen(keywords[k]), &options, buffer, sizeof buffer,
                                            NULL, &got, NULL),
                           KWNDX_OK);
                CHECK(got == expected_length && memcmp(buffer, expected, got) == 0 && buffer[got] == '\0');
                CHECK_CODE(kwndx_read_topic(message, keywords[k], strlen(keywords[k]), &options, NULL, 0, &allocated,
                                            &got, NULL),
                           KWNDX_OK);
                CHECK(got == expected_length && memcmp(allocated, expected, got) == 0 && allocated[got] == '\0');
                kwndx_free(allocated);
                free(expected);
            }
        }
    }
}

/* What is asked wrongly is told so, and leaves the caller's buffer empty. */
static void test_arguments(void) {
    char buffer[16] = "untouched";
    char* allocated = NULL;
    size_t length = 7;
    kwndx_read_options small;
    kwndx_help* h = open_sample();
    kwndx_close(h);
    CHECK_CODE(kwndx_read_topic(NULL, "FILES", 5, NULL, buffer, sizeof buffer, NULL, &length, NULL),
               KWNDX_ERROR_ARGUMENT);
    CHECK(buffer[0] == '\0' && length == 0);
    CHECK_CODE(kwndx_read_topic(path("HELP.MSG"), "FILES", 5, NULL, buffer, sizeof buffer, &allocated, &length, NULL),
               KWNDX_ERROR_ARGUMENT);
    CHECK(allocated == NULL);
    CHECK_CODE(kwndx_read_topic(path("HELP.MSG"), "FILES", 5, NULL, NULL, 10, NULL, &length, NULL),
               KWNDX_ERROR_ARGUMENT);
    small.size = 1;
    CHECK_CODE(kwndx_read_topic(path("HELP.MSG"), "FILES", 5, &small, buffer, sizeof buffer, NULL, &length, NULL),
               KWNDX_ERROR_ARGUMENT);
    /* A record of an older size: what it lacks is zero. */
    small.size = sizeof small.size + sizeof small.index_file;
    small.index_file = NULL;
    CHECK_CODE(kwndx_read_topic(path("HELP.MSG"), "FILES", 5, &small, buffer, sizeof buffer, NULL, &length, NULL),
               KWNDX_OK);
    CHECK(length == 30);
}

static const struct api_case TESTS[] = {
    {"Table", test_table},
    {"SameAsAHandle", test_same_as_a_handle},
    {"Arguments", test_arguments},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
