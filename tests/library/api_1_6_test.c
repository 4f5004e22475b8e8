/* What 1.6 brought, from C: a topic's text whose end is found as it is
 * read (KWNDX_TEXT_OPEN_END), and its length once known. The same bytes,
 * in any pieces and through any seek, as the text read with its end found
 * first; the length -1 until the reading meets the end, then the topic's.
 * The length the index tells, and the last bytes read from it at once. */
#define _DEFAULT_SOURCE /* mkdtemp, truncate */
#include "api_harness.h"

/* A growable run of bytes. */
struct bytes {
    char* data;
    size_t length;
};

static void add(struct bytes* b, const char* text, size_t length) {
    b->data = realloc(b->data, b->length + length + 1);
    memcpy(b->data + b->length, text, length);
    b->length += length;
    b->data[b->length] = '\0';
}

static void add_text(struct bytes* b, const char* text) { add(b, text, strlen(text)); }

/* The topic LONG of lines of `line` bytes (its line end among them, CR LF
 * where `line` allows), some `total` bytes of them, between FIRST and
 * NEXT; `no_lf`: one line of `total` bytes whose 255-byte piece at `piece`
 * holds the next keyword line's marker. `tail`: LONG is the file's last
 * topic, and `tail` ends the file ("" or a DOS end-of-file byte). */
static struct bytes help_ending(size_t line, size_t total, int no_lf, size_t piece, const char* tail) {
    struct bytes b = {NULL, 0};
    size_t written = 0;
    add_text(&b, "@@FIRST\r\nfirst\r\n@@LONG\r\n");
    if (no_lf) {
        while (written < piece * 255) {
            add_text(&b, "x");
            ++written;
        }
        add_text(&b, "@@NEXT and more of the long line\r\n");
        add_text(&b, "next\r\n");
        return b;
    }
    while (written < total) {
        char row[2048];
        size_t i;
        for (i = 0; i + 2 < line && i < sizeof row - 3; ++i) row[i] = (char)('a' + (written + i) % 26);
        row[i++] = '\r';
        row[i++] = '\n';
        add(&b, row, i);
        written += i;
    }
    add_text(&b, tail != NULL ? tail : "@@NEXT\r\nnext\r\n");
    return b;
}

static struct bytes help_with(size_t line, size_t total, int no_lf, size_t piece) {
    return help_ending(line, total, no_lf, piece, NULL);
}

/* The whole text of LONG, read `step` bytes at a time. */
static struct bytes read_all(kwndx_text* text, size_t step) {
    struct bytes b = {NULL, 0};
    char piece[70000];
    size_t got = 1;
    add(&b, "", 0);
    while (got > 0) {
        CHECK_CODE(kwndx_text_read(text, piece, step, &got), KWNDX_OK);
        add(&b, piece, got);
        if (got == 0) break;
    }
    return b;
}

/* Reads the rest of the text: the code of the read that ended it, KWNDX_OK
 * at its end. */
static int read_on_to_the_end(kwndx_text* text) {
    static char piece[65536];
    size_t got = 0;
    int code = KWNDX_OK;
    while (code == KWNDX_OK) {
        code = kwndx_text_read(text, piece, sizeof piece, &got);
        if (code == KWNDX_OK && got == 0) break;
    }
    return code;
}

/* Topics that end in the first window, beyond it, over many, at a line of
 * 255 bytes and one more, inside a line with no LF, and at the file's end
 * (a DOS end-of-file byte after it, or none): the bytes, the length once
 * the end is met, as kwndx_topic_range() and a reading with its end found
 * first give them. */
static void test_same_bytes(void) {
    static const struct {
        size_t line, total;
        int no_lf;
        size_t piece;
        const char* tail;
    } cases[] = {{40, 1000, 0, 0, ""},       {90, 300000, 0, 0, ""},    {90, 300000, 0, 0, "\x1a"},
                 {90, 65536, 0, 0, ""},      {40, 1000, 0, 0, NULL},    {80, 200000, 0, 0, NULL},
                 {255, 300000, 0, 0, NULL},  {256, 300000, 0, 0, NULL}, {257, 70000, 0, 0, NULL},
                 {1000, 500000, 0, 0, NULL}, {0, 0, 1, 1000, NULL},     {0, 0, 1, 257, NULL}};
    size_t c;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        struct bytes help = help_ending(cases[c].line, cases[c].total, cases[c].no_lf, cases[c].piece, cases[c].tail);
        kwndx_help* h = open_built("H.MSG", help.data, help.length);
        int64_t start = 0, end = 0, length = 0;
        kwndx_text* whole = NULL;
        kwndx_text* open_end = NULL;
        struct bytes expected, got;
        int64_t at_open = 0;
        /* First, before anything has walked the topic (a walk's end is
         * remembered for the next text of the same topic). */
        CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &open_end), KWNDX_OK);
        CHECK_CODE(kwndx_text_length(open_end, &at_open), KWNDX_OK);
        got = read_all(open_end, 1000 + c * 997);
        CHECK_CODE(kwndx_topic_range(h, 1, &start, &end), KWNDX_OK);
        /* Unknown where the topic goes on past its first window. */
        CHECK(at_open == (end - start < 60000 ? end - start : -1));
        CHECK_CODE(kwndx_text_open(h, 1, NULL, 0, &whole), KWNDX_OK);
        CHECK_CODE(kwndx_text_length(whole, &length), KWNDX_OK);
        CHECK(length == end - start);
        expected = read_all(whole, 65536);
        CHECK(got.length == expected.length && memcmp(got.data, expected.data, got.length) == 0);
        CHECK_CODE(kwndx_text_length(open_end, &length), KWNDX_OK);
        CHECK(length == end - start);
        if (got.length != (size_t)(end - start))
            fprintf(stderr, "case %u: %u bytes, not %u\n", (unsigned)c, (unsigned)got.length, (unsigned)(end - start));
        kwndx_text_close(whole);
        kwndx_text_close(open_end);
        free(expected.data);
        free(got.data);
        kwndx_close(h);
        free(help.data);
    }
}

/* A seek walks on as far as its range needs; -1 is the end wherever it is
 * found; a range past the end, once found, is refused; converted reading
 * gives the same as without the flag. */
static void test_seek(void) {
    struct bytes help = help_with(100, 400000, 0, 0);
    kwndx_help* h = open_built("H.MSG", help.data, help.length);
    int64_t start = 0, end = 0, length = 0;
    kwndx_text* text = NULL;
    kwndx_text* converted = NULL;
    kwndx_text* reference = NULL;
    char piece[64];
    size_t got = 0;
    struct bytes a, b;
    const char* topic = strstr(help.data, "@@LONG\r\n") + 8;
    start = topic - help.data;
    end = strstr(topic, "@@NEXT") - help.data;
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
    CHECK_CODE(kwndx_text_seek(text, 300000, 300010), KWNDX_OK);
    CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_OK);
    CHECK(got == 10 && memcmp(piece, help.data + start + 300000, 10) == 0);
    CHECK_CODE(kwndx_text_length(text, &length), KWNDX_OK);
    CHECK(length == -1);
    CHECK_CODE(kwndx_text_seek(text, end - start - 5, -1), KWNDX_OK);
    CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_OK);
    CHECK(got == 5 && memcmp(piece, help.data + end - 5, 5) == 0);
    CHECK_CODE(kwndx_text_length(text, &length), KWNDX_OK);
    CHECK(length == end - start);
    CHECK_CODE(kwndx_text_seek(text, 0, end - start + 1), KWNDX_ERROR_ARGUMENT);
    CHECK_CODE(kwndx_text_seek(text, 10, 5), KWNDX_ERROR_ARGUMENT);
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END | KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL, &converted),
               KWNDX_OK);
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL, &reference), KWNDX_OK);
    a = read_all(converted, 4096);
    b = read_all(reference, 4096);
    CHECK(a.length == b.length && memcmp(a.data, b.data, a.length) == 0);
    free(a.data);
    free(b.data);
    kwndx_text_close(text);
    kwndx_text_close(converted);
    kwndx_text_close(reference);
    kwndx_close(h);
    free(help.data);
}

/* The file cut short inside the topic after the text was opened: the read
 * that meets the change gives KWNDX_ERROR_STALE, never a topic's end. An
 * entry out of date is told at the open, as without the flag. */
static void test_changed(void) {
    struct bytes help = help_with(100, 400000, 0, 0);
    kwndx_help* h = open_built("H.MSG", help.data, help.length);
    kwndx_text* text = NULL;
    char piece[65536];
    size_t got = 0;
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
    CHECK_CODE(kwndx_text_read(text, piece, 1000, &got), KWNDX_OK);
    CHECK(truncate(path("H.MSG"), 200000) == 0);
    CHECK_CODE(read_on_to_the_end(text), KWNDX_ERROR_STALE);
    kwndx_text_close(text);
    kwndx_close(h);
    /* A line put before the topics: the entries' positions are out of date. */
    h = open_built("H.MSG", help.data, help.length);
    write_file(path("H.MSG"), "moved\r\n", 7);
    {
        FILE* f = fopen(path("H.MSG"), "ab");
        CHECK(f != NULL && fwrite(help.data, 1, help.length, f) == help.length);
        if (f != NULL) fclose(f);
    }
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_ERROR_STALE);
    kwndx_close(h);
    free(help.data);
}

/* A long topic's end, once a walk has found it, serves the handle's next
 * readings only while the file is as the walk found it: the file written
 * again with LONG longer, its time of change in the same second (the
 * nanoseconds and the size alone differ), gives the new text whole. */
static void test_a_kept_end_is_renewed(void) {
    struct bytes before = help_with(90, 100000, 0, 0);
    struct bytes after = help_with(90, 130000, 0, 0);
    kwndx_help* h = open_built("K.MSG", before.data, before.length);
    kwndx_text* text = NULL;
    struct bytes read;
    struct stat was;
    struct timespec times[2];
    const char* old_topic = strstr(before.data, "@@LONG\r\n") + 8;
    const char* topic = strstr(after.data, "@@LONG\r\n") + 8;
    size_t length = (size_t)(strstr(topic, "@@NEXT") - topic);
    CHECK_CODE(kwndx_text_open(h, 1, NULL, 0, &text), KWNDX_OK);
    read = read_all(text, 65536);
    CHECK(read.length == (size_t)(strstr(old_topic, "@@NEXT") - old_topic));
    free(read.data);
    kwndx_text_close(text);
    CHECK(stat(path("K.MSG"), &was) == 0);
    write_file(path("K.MSG"), after.data, after.length);
    times[0] = was.st_atim;
    times[1] = was.st_mtim;
    times[1].tv_nsec = (was.st_mtim.tv_nsec + 1) % 1000000000L;
    CHECK(utimensat(AT_FDCWD, path("K.MSG"), times, 0) == 0);
    CHECK_CODE(kwndx_text_open(h, 1, NULL, 0, &text), KWNDX_OK);
    read = read_all(text, 65536);
    CHECK(read.length == length && memcmp(read.data, topic, length) == 0);
    free(read.data);
    kwndx_text_close(text);
    kwndx_close(h);
    free(before.data);
    free(after.data);
}

/* The length the index tells for LONG, before anything walks it: from the
 * next entry's keyword line (with a title line after it, or none), from
 * the file's end (a DOS end-of-file byte after it, or none); -1 where the
 * index cannot tell (the next keyword line deep in a line with no LF). A
 * range at its end reads at once, the walk not gone on (the length still
 * unknown), and gives the topic's last bytes. */
static void test_indexed_length(void) {
    static const struct {
        int no_lf;
        const char* tail;
        int tells;
    } cases[] = {{0, NULL, 1}, {0, "@@NEXT\r\n'Its title\r\nnext\r\n", 1}, {0, "", 1}, {0, "\x1a", 1}, {1, NULL, 0}};
    size_t c;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        struct bytes help = help_ending(90, 300000, cases[c].no_lf, 1000, cases[c].tail);
        kwndx_help* h = open_built("H.MSG", help.data, help.length);
        int64_t start = 0, end = 0, told = 0, known = 0;
        kwndx_text* text = NULL;
        char last[64];
        size_t got = 0;
        CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
        CHECK_CODE(kwndx_text_indexed_length(text, &told), KWNDX_OK);
        CHECK_CODE(kwndx_topic_range(h, 1, &start, &end), KWNDX_OK);
        if (!cases[c].tells) {
            CHECK(told == -1);
        } else {
            CHECK(told == end - start);
            CHECK_CODE(kwndx_text_seek(text, told - 50, told), KWNDX_OK);
            CHECK_CODE(kwndx_text_read(text, last, sizeof last, &got), KWNDX_OK);
            CHECK(got == 50 && memcmp(last, help.data + end - 50, 50) == 0);
            CHECK_CODE(kwndx_text_length(text, &known), KWNDX_OK);
            CHECK(known == -1);
            /* A start past the end, to the end wherever it is: refused
             * once the walk finds the end, as without a length told. */
            CHECK_CODE(kwndx_text_seek(text, told + 10, -1), KWNDX_ERROR_ARGUMENT);
        }
        if (told != (cases[c].tells ? end - start : -1))
            fprintf(stderr, "case %u: told %lld\n", (unsigned)c, (long long)told);
        kwndx_text_close(text);
        kwndx_close(h);
        free(help.data);
    }
}

/* A keyword line written over the topic's bytes after the index, the
 * entries' positions unchanged: the index tells the old end, and the
 * reading that walks to the line gives KWNDX_ERROR_STALE. A full index
 * tells nothing for its last topic, which keyword lines past its limit may
 * end. */
static void test_indexed_length_out_of_date(void) {
    struct bytes help = help_with(90, 300000, 0, 0);
    kwndx_help* h = open_built("H.MSG", help.data, help.length);
    kwndx_text* text = NULL;
    int64_t told = 0;
    char* inside = strstr(help.data, "@@LONG\r\n") + 200000;
    memcpy(inside, "@@NEW\r\n", 7);
    write_file(path("H.MSG"), help.data, help.length);
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
    CHECK_CODE(kwndx_text_indexed_length(text, &told), KWNDX_OK);
    CHECK(told > 200000);
    CHECK_CODE(read_on_to_the_end(text), KWNDX_ERROR_STALE);
    kwndx_text_close(text);
    kwndx_close(h);
    free(help.data);
    {
        struct bytes full = {NULL, 0};
        int i;
        char line[64];
        for (i = 0; i < 200; ++i) {
            snprintf(line, sizeof line, "@@K%d\r\ntext %d\r\n", i, i);
            add_text(&full, line);
        }
        /* The last topic longer than the first window, so that its end is
         * not found at the open. */
        for (i = 0; i < 10000; ++i) add_text(&full, "more of the last topic's text\r\n");
        h = open_built("FULL.MSG", full.data, full.length);
        CHECK(kwndx_count(h) == 200);
        CHECK_CODE(kwndx_text_open(h, 199, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
        CHECK_CODE(kwndx_text_indexed_length(text, &told), KWNDX_OK);
        CHECK(told == -1);
        kwndx_text_close(text);
        kwndx_close(h);
        free(full.data);
    }
}

/* Small ranges read back from the end, as a viewer reads a screen's lines
 * one at a time: each gives the file's bytes, across the blocks they are
 * read in; the file cut short since, a small range past its new end gives
 * KWNDX_ERROR_STALE, never fewer bytes. */
static void test_small_ranges_backward(void) {
    struct bytes help = help_with(90, 300000, 0, 0);
    kwndx_help* h = open_built("H.MSG", help.data, help.length);
    kwndx_text* text = NULL;
    int64_t told = 0, at = 0;
    const char* topic = strstr(help.data, "@@LONG\r\n") + 8;
    char piece[128];
    size_t got = 0;
    int ok = 1;
    CHECK_CODE(kwndx_text_open(h, 1, NULL, KWNDX_TEXT_OPEN_END, &text), KWNDX_OK);
    CHECK_CODE(kwndx_text_indexed_length(text, &told), KWNDX_OK);
    for (at = told - 97; at > told - 40000 && ok; at -= 97) {
        CHECK_CODE(kwndx_text_seek(text, at, at + 97), KWNDX_OK);
        CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_OK);
        ok = got == 97 && memcmp(piece, topic + at, 97) == 0;
    }
    CHECK(ok);
    CHECK(truncate(path("H.MSG"), (off_t)(topic - help.data) + 100000) == 0);
    CHECK_CODE(kwndx_text_seek(text, 200000, 200050), KWNDX_OK);
    CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_ERROR_STALE);
    kwndx_text_close(text);
    kwndx_close(h);
    free(help.data);
}

static const struct api_case TESTS[] = {
    {"SameBytes", test_same_bytes},
    {"Seek", test_seek},
    {"Changed", test_changed},
    {"AKeptEndIsRenewed", test_a_kept_end_is_renewed},
    {"IndexedLength", test_indexed_length},
    {"IndexedLengthOutOfDate", test_indexed_length_out_of_date},
    {"SmallRangesBackward", test_small_ranges_backward},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
