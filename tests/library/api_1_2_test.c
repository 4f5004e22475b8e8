/* The calls that 1.2 brought, from C: a topic read from anywhere in it,
 * as a viewer pages through it, and the list of entries narrowed by a
 * word as a person types it. */
#define _DEFAULT_SOURCE
#include "api_harness.h"

/* What the reading gives from its place to its end, NUL-terminated. */
static size_t read_rest(kwndx_text* text, char* into, size_t size) {
    size_t all = 0;
    for (;;) {
        size_t got = 0;
        /* Small reads: the conversion's state crosses them. */
        size_t step = size - 1 - all < 3 ? size - 1 - all : 3;
        CHECK_CODE(kwndx_text_read(text, into + all, step, &got), KWNDX_OK);
        if (got == 0) break;
        all += got;
    }
    into[all] = '\0';
    return all;
}

static void test_seek(void) {
    /* A CP437 topic: 82h is e acute, 01h a control that the DOS code page
     * shows as its glyph, CR LF line ends. */
    static const char BYTES[] = "@@ONE\r\n'The title\r\ncaf\x82\r\nsmile \x01\r\nend\r\n@@TWO\r\nTwo.\r\n";
    static const struct {
        long from, to;
        unsigned flags;
        const char* expected;
    } cases[] = {
        {0, -1, KWNDX_TEXT_UNCONVERTED, "caf\x82\r\nsmile \x01\r\nend\r\n"},
        {6, 15, KWNDX_TEXT_UNCONVERTED, "smile \x01\r\n"},
        {0, 6, KWNDX_TEXT_LF, "caf\xc3\xa9\n"},
        {6, -1, KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL, "smile \xe2\x98\xba\nend\n"},
        {3, 4, 0, "\xc3\xa9"},
        {20, 20, 0, ""},
    };
    kwndx_help* help = open_built("S.MSG", BYTES, sizeof BYTES - 1);
    size_t i;
    CHECK_CODE(kwndx_set_charset(help, "CP437"), KWNDX_OK);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        kwndx_text* text = NULL;
        char got[64];
        CHECK_CODE(kwndx_text_open(help, 0, NULL, cases[i].flags, &text), KWNDX_OK);
        if (text == NULL) continue;
        /* Part of the text read first: the seek starts afresh. */
        read_rest(text, got, 5);
        CHECK_CODE(kwndx_text_seek(text, cases[i].from, cases[i].to), KWNDX_OK);
        read_rest(text, got, sizeof got);
        if (strcmp(got, cases[i].expected) != 0) {
            fprintf(stderr, "case %zu: got \"%s\"\n", i, got);
            ++failures;
        }
        kwndx_text_close(text);
    }
    /* Outside the topic's 20 bytes, or backwards: refused, and the
     * reading goes on where it was. */
    {
        /* A negative end other than -1 ("to the end") is no end at all. */
        static const int64_t bad[][2] = {{-1, 4}, {0, 21}, {5, 4}, {21, -1}, {0, -2}, {0, INT64_MIN}};
        kwndx_text* text = NULL;
        char got[64];
        CHECK_CODE(kwndx_text_open(help, 1, NULL, KWNDX_TEXT_UNCONVERTED, &text), KWNDX_OK);
        for (i = 0; i < sizeof bad / sizeof bad[0]; ++i)
            CHECK_CODE(kwndx_text_seek(text, bad[i][0], bad[i][1]), KWNDX_ERROR_ARGUMENT);
        CHECK_CODE(kwndx_text_seek(text, 0, 6), KWNDX_OK);
        CHECK_CODE(kwndx_text_seek(text, 0, 7), KWNDX_ERROR_ARGUMENT);
        read_rest(text, got, sizeof got);
        CHECK(strcmp(got, "Two.\r\n") == 0);
        kwndx_text_close(text);
    }
    CHECK_CODE(kwndx_text_seek(NULL, 0, 0), KWNDX_ERROR_ARGUMENT);
    kwndx_close(help);
}

/* A topic far longer than the window the library reads its start in:
 * any line of it is read on its own, from its place. */
static void test_seek_far(void) {
    enum { LINES = 50000 };
    static char bytes[LINES * 12 + 64];
    size_t length = (size_t)sprintf(bytes, "@@BIG\n");
    int line;
    kwndx_help* help;
    kwndx_text* text = NULL;
    char got[32];
    for (line = 0; line < LINES; ++line) length += (size_t)sprintf(bytes + length, "line %05d\n", line);
    help = open_built("B.MSG", bytes, length);
    CHECK_CODE(kwndx_text_open(help, 0, NULL, KWNDX_TEXT_TERMINAL, &text), KWNDX_OK);
    for (line = LINES - 1; line >= 0; line -= 4999) {
        CHECK_CODE(kwndx_text_seek(text, (int64_t)line * 11, (int64_t)line * 11 + 11), KWNDX_OK);
        read_rest(text, got, sizeof got);
        {
            char expected[32];
            sprintf(expected, "line %05d\n", line);
            CHECK(strcmp(got, expected) == 0);
        }
    }
    kwndx_text_close(text);
    kwndx_close(help);
}

/* A long topic's end is found once for the readings that follow; a file
 * changed since is walked afresh, never read to the old end. */
static void test_long_topic_changed(void) {
    enum { LENGTH = 100000 };
    static char bytes[LENGTH + 64];
    static char text[LENGTH + 64];
    kwndx_help* help;
    kwndx_text* reading = NULL;
    int64_t start = 0, end = 0;
    size_t got = 0, all = 0;
    struct timespec times[2] = {{0, 0}, {1000000000, 0}};
    memcpy(bytes, "@@LONG\n", 7);
    memset(bytes + 7, 'x', LENGTH);
    memcpy(bytes + 7 + LENGTH, "\n@@NEXT\nnext\n", 14);
    help = open_built("L.MSG", bytes, 7 + LENGTH + 14);
    CHECK_CODE(kwndx_topic_range(help, 0, &start, &end), KWNDX_OK);
    CHECK(start == 7 && end == 7 + LENGTH + 1);
    /* A keyword line put into the topic past the first window the library
     * reads, the file's size the same. */
    memcpy(bytes + 7 + 80000, "\n@@MID\n", 8);
    write_file(path("L.MSG"), bytes, 7 + LENGTH + 14);
    CHECK(utimensat(AT_FDCWD, path("L.MSG"), times, 0) == 0);
    CHECK_CODE(kwndx_topic_range(help, 0, &start, &end), KWNDX_OK);
    CHECK(end == 7 + 80001);
    CHECK_CODE(kwndx_text_open(help, 0, NULL, 0, &reading), KWNDX_OK);
    while (reading != NULL && kwndx_text_read(reading, text + all, sizeof text - all, &got) == KWNDX_OK && got > 0)
        all += got;
    CHECK(all == 80001);
    kwndx_text_close(reading);
    kwndx_close(help);
}

/* Two long topics through one handle: each has its own end, never the one
 * the handle remembers of the other. */
static void test_two_long_topics(void) {
    enum { LENGTH = 100000 };
    static char bytes[2 * LENGTH + 64]; /* two topics, each past the first read */
    kwndx_help* help;
    int64_t start = 0, end = 0;
    size_t used = 0;
    memcpy(bytes, "@@FIRST\n", 8);
    used = 8;
    memset(bytes + used, 'x', LENGTH);
    used += LENGTH;
    memcpy(bytes + used, "\n@@SECOND\n", 10);
    used += 10;
    memset(bytes + used, 'y', LENGTH);
    used += LENGTH;
    memcpy(bytes + used, "\n", 1);
    used += 1;
    help = open_built("TWO.MSG", bytes, used);
    CHECK_CODE(kwndx_topic_range(help, 0, &start, &end), KWNDX_OK);
    CHECK(start == 8 && end == 8 + LENGTH + 1);
    CHECK_CODE(kwndx_topic_range(help, 1, &start, &end), KWNDX_OK);
    CHECK(start == 8 + LENGTH + 10 && end == (int64_t)used);
    CHECK_CODE(kwndx_topic_range(help, 0, &start, &end), KWNDX_OK);
    CHECK(end == 8 + LENGTH + 1);
    kwndx_close(help);
}

static void test_filter(void) {
    static const char LOOSE[] = "@@PRINT\r\nPrinting.\r\n"
                                "@@PRINTER\r\nThe printer.\r\n"
                                "@@Setup\r\nSetting up.\r\n"
                                "@@SETUP\r\nAgain.\r\n"
                                "@@PRINT\r\nA second PRINT.\r\n"
                                "@@LONGKEYWORD\r\nCut at ten bytes.\r\n";
    static const struct {
        const char* word;
        int count;
        int entries[6];
    } cases[] = {
        {"", 6, {0, 1, 2, 3, 4, 5}}, {"print", 3, {0, 1, 4}},  {"PRINTE", 1, {1}}, {"setup", 2, {2, 3}},
        {"LONGKEYWORDS", 1, {5}},    {"longkeywords", 0, {0}}, {"x", 0, {0}},
    };
    kwndx_help* help = open_built("F.MSG", LOOSE, sizeof LOOSE - 1);
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int entries[6] = {-1, -1, -1, -1, -1, -1};
        int count = -1;
        int k;
        CHECK_CODE(kwndx_filter(help, cases[i].word, strlen(cases[i].word), entries, 6, &count), KWNDX_OK);
        CHECK(count == cases[i].count);
        for (k = 0; k < cases[i].count && k < 6; ++k) CHECK(entries[k] == cases[i].entries[k]);
    }
    /* Less room than entries: the count tells all, the room is kept to. */
    {
        int entries[2] = {-1, -1};
        int count = 0;
        CHECK_CODE(kwndx_filter(help, "P", 1, entries, 1, &count), KWNDX_OK);
        CHECK(count == 3 && entries[0] == 0 && entries[1] == -1);
        CHECK_CODE(kwndx_filter(help, "P", 1, NULL, 0, &count), KWNDX_OK);
        CHECK(count == 3);
        CHECK_CODE(kwndx_filter(help, "P", 1, NULL, 1, &count), KWNDX_ERROR_ARGUMENT);
        CHECK_CODE(kwndx_filter(help, "P", 1, entries, 1, NULL), KWNDX_ERROR_ARGUMENT);
    }
    kwndx_close(help);
}

/* A message file cut short inside the second of three topics, the index
 * written before: no topic is served as if it were whole. Cut before the
 * handle is opened, every topic is out of date, the first too (its bytes
 * may be a rewrite's, under way); cut after, the topic that now runs to
 * the file's end and those past it. */
static void test_cut_short(void) {
    static const char THREE[] = "@@ONE\r\nfirst topic\r\n"
                                "@@TWO\r\nsecond topic, a line\r\nand another\r\n"
                                "@@THREE\r\nthird topic\r\n";
    static const char* const KEYWORDS[] = {"ONE", "TWO", "THREE"};
    const off_t cut = (off_t)(strstr(THREE, "and another") - THREE);
    kwndx_help* before_cut = open_built("CUT.MSG", THREE, sizeof THREE - 1);
    kwndx_help* help = NULL;
    int i;
    CHECK(truncate(path("CUT.MSG"), cut) == 0);
    CHECK_CODE(kwndx_open(path("CUT.MSG"), NULL, &help, NULL), KWNDX_OK);
    for (i = 0; i < 3; ++i) {
        int entry = -1;
        int64_t start = 0, end = 0;
        char title[32];
        kwndx_text* text = NULL;
        CHECK_CODE(kwndx_lookup(help, KEYWORDS[i], strlen(KEYWORDS[i]), &entry), KWNDX_OK);
        CHECK(entry == i);
        CHECK_CODE(kwndx_text_open(help, entry, NULL, 0, &text), KWNDX_ERROR_STALE);
        CHECK(text == NULL);
        CHECK_CODE(kwndx_topic_range(help, entry, &start, &end), KWNDX_ERROR_STALE);
        CHECK_CODE(kwndx_title(help, entry, title, sizeof title, NULL), KWNDX_ERROR_STALE);
        if (i == 0) continue;
        CHECK_CODE(kwndx_text_open(before_cut, entry, NULL, 0, &text), KWNDX_ERROR_STALE);
        CHECK_CODE(kwndx_topic_range(before_cut, entry, &start, &end), KWNDX_ERROR_STALE);
    }
    kwndx_close(help);
    kwndx_close(before_cut);
}

static const struct api_case TESTS[] = {
    {"Seek", test_seek},
    {"SeekFar", test_seek_far},
    {"LongTopicChanged", test_long_topic_changed},
    {"TwoLongTopics", test_two_long_topics},
    {"Filter", test_filter},
    {"CutShort", test_cut_short},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
