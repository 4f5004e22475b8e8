/* What 1.4 brought, from C: the handle's character set is the one set of
 * every text given to people (keywords, titles, search lines, topic text),
 * the file's own bytes stay at hand, and a topic can be read where the
 * index says, unchecked; and the loose lookup, in linear time. */
#define _DEFAULT_SOURCE /* mkdtemp */
#include "api_harness.h"

/* CP437: 82h is e acute, 01h a smiling face on a PC's screen. */
static const char CAFE[] = "@@CAF\x82\r\n'Caf\x82 \x01\r\nThe caf\x82.\r\n";

static kwndx_help* open_cafe(const char* charset) {
    kwndx_help* help = NULL;
    kwndx_open_options options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.charset = charset;
    write_text(path("C.MSG"), CAFE);
    CHECK_CODE(kwndx_build(path("C.MSG"), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_open_with(path("C.MSG"), NULL, &options, &help, NULL), KWNDX_OK);
    return help;
}

struct line_seen {
    char text[64];
    char file_text[64];
    size_t size;
};

static int keep_line(const kwndx_search_match* match, void* context) {
    struct line_seen* seen = context;
    snprintf(seen->text, sizeof seen->text, "%.*s", (int)match->text_length, match->text);
    snprintf(seen->file_text, sizeof seen->file_text, "%.*s", (int)match->file_text_length, match->file_text);
    seen->size = match->size;
    return 0;
}

/* Each field, with a set and without one: UTF-8 from the set, else the
 * file's own bytes; the file's bytes beside it either way. */
static void test_one_set(void) {
    static const struct {
        const char* charset;
        const char* keyword;
        const char* title;
        const char* line;
    } cases[] = {
        {"CP437", "CAF\xC3\xA9", "Caf\xC3\xA9 \xE2\x98\xBA", "The caf\xC3\xA9."},
        {NULL, "CAF\x82", "Caf\x82 \x01", "The caf\x82."},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        kwndx_help* help = open_cafe(cases[i].charset);
        char text[64];
        size_t length = 0;
        struct line_seen seen;
        memset(&seen, 0, sizeof seen);
        CHECK_CODE(kwndx_keyword_text(help, 0, text, sizeof text, &length), KWNDX_OK);
        CHECK(strcmp(text, cases[i].keyword) == 0 && length == strlen(cases[i].keyword));
        CHECK_CODE(kwndx_title(help, 0, text, sizeof text, NULL), KWNDX_OK);
        CHECK(strcmp(text, cases[i].title) == 0);
        CHECK_CODE(kwndx_title_bytes(help, 0, text, sizeof text, &length), KWNDX_OK);
        CHECK(strcmp(text, "Caf\x82 \x01") == 0 && length == 6);
        /* The word in UTF-8 where there is a set, in the file's bytes where not. */
        CHECK_CODE(kwndx_search(help, cases[i].charset != NULL ? "caf\xC3\xA9." : "caf\x82.",
                                5 + (cases[i].charset != NULL), keep_line, &seen),
                   KWNDX_OK);
        CHECK(strcmp(seen.text, cases[i].line) == 0);
        CHECK(strcmp(seen.file_text, "The caf\x82.") == 0);
        CHECK(seen.size >= sizeof(kwndx_search_match));
        kwndx_close(help);
    }
}

/* A stale entry: refused by a checked reading, read where the index says
 * with KWNDX_TEXT_AS_INDEXED, and converted by the handle's set all the
 * same. */
static void test_as_indexed(void) {
    kwndx_help* help = open_cafe("CP437");
    kwndx_text* reading = NULL;
    char text[64];
    size_t got = 0;
    /* Two bytes more before the keyword line: the position now falls on
     * the title line's end. */
    write_text(path("C.MSG"), "\r\n@@CAF\x82\r\n'Caf\x82 \x01\r\nThe caf\x82\r\n");
    CHECK_CODE(kwndx_text_open(help, 0, NULL, 0, &reading), KWNDX_ERROR_STALE);
    CHECK(reading == NULL);
    CHECK_CODE(kwndx_text_open(help, 0, NULL, KWNDX_TEXT_AS_INDEXED | KWNDX_TEXT_LF, &reading), KWNDX_OK);
    CHECK(reading != NULL);
    if (reading != NULL) CHECK_CODE(kwndx_text_read(reading, text, sizeof text - 1, &got), KWNDX_OK);
    text[got] = '\0';
    /* From the old position: the title line's CR LF, then the text. */
    CHECK(strcmp(text, "\nThe caf\xC3\xA9\n") == 0);
    kwndx_text_close(reading);
    kwndx_close(help);
}

/* The loose lookup over duplicates and case variants: for each word, the
 * entry, how it matched and how many keywords answer (a keyword given twice
 * is one). */
static void test_find_table(void) {
    static const char TEXT[] = "@@PRINT\nx\n@@print\nx\n@@PRINTER\nx\n@@Setup\nx\n@@SETUP\nx\n@@Setup\nx\n"
                               "@@COLOURS\nx\n@@COLOURS\nx\n@@ONLY\nx\n";
    static const struct find_case cases[] = {
        {"PRINT", KWNDX_OK, 0, KWNDX_MATCH_EXACT, 1, {0}},
        {"print", KWNDX_OK, 1, KWNDX_MATCH_EXACT, 1, {0}},
        {"Print", KWNDX_ERROR_AMBIGUOUS, -1, KWNDX_MATCH_CASE, 3, {0, 1, 2}},
        {"printe", KWNDX_OK, 2, KWNDX_MATCH_PREFIX, 1, {0}},
        {"Setup", KWNDX_OK, 3, KWNDX_MATCH_EXACT, 1, {0}},
        {"setup", KWNDX_ERROR_AMBIGUOUS, -1, KWNDX_MATCH_CASE, 2, {3, 4}},
        {"colours", KWNDX_OK, 6, KWNDX_MATCH_CASE, 1, {0}},
        {"col", KWNDX_OK, 6, KWNDX_MATCH_PREFIX, 1, {0}},
        {"only", KWNDX_OK, 8, KWNDX_MATCH_CASE, 1, {0}},
        {"nothing", KWNDX_ERROR_NOT_FOUND, -1, KWNDX_MATCH_PREFIX, 0, {0}},
        {"", KWNDX_ERROR_AMBIGUOUS, -1, KWNDX_MATCH_PREFIX, 7, {0, 1, 2, 3}},
    };
    kwndx_help* help = open_built("F.MSG", TEXT, strlen(TEXT));
    check_find_cases(help, cases, sizeof cases / sizeof cases[0]);
    kwndx_close(help);
}

/* A lookup that misses remembers the file's keyword lines, and looks
 * again once the file has changed: a topic added since is found stale. */
static void test_miss_then_added(void) {
    static const char TEXT[] = "@@ONE\nx\n";
    kwndx_help* help = open_built("A.MSG", TEXT, strlen(TEXT));
    int entry = 0;
    FILE* f;
    CHECK_CODE(kwndx_lookup(help, "TWO", 3, &entry), KWNDX_ERROR_NOT_FOUND);
    CHECK_CODE(kwndx_lookup(help, "TWO", 3, &entry), KWNDX_ERROR_NOT_FOUND);
    f = fopen(path("A.MSG"), "ab");
    CHECK(f != NULL && fputs("@@TWO\ny\n", f) >= 0 && fclose(f) == 0);
    CHECK_CODE(kwndx_lookup(help, "TWO", 3, &entry), KWNDX_ERROR_STALE);
    CHECK(entry == -1);
    CHECK_CODE(kwndx_lookup(help, "THREE", 5, &entry), KWNDX_ERROR_NOT_FOUND);
    kwndx_close(help);
}

static const struct api_case TESTS[] = {
    {"FindTable", test_find_table},
    {"MissThenAdded", test_miss_then_added},
    {"OneSet", test_one_set},
    {"AsIndexed", test_as_indexed},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
