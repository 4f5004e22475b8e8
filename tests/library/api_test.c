/* The library's C API, from C: the sample's entries, lookups, a topic
 * read in pieces of every size, conversion, errors, stale indexes, the
 * verdict and its warnings, and the builder beside kwndx itself. */
#define _DEFAULT_SOURCE
#include "api_harness.h"

static void test_entries(void) {
    static const struct {
        const char* keyword;
        int64_t position;
        const char* title;
    } expected[] = {{"INTRO", 45, "Getting started"}, {"FILES", 117, "Files and names"}, {"EXIT", 155, ""}};
    kwndx_help* help = open_sample();
    kwndx_entry entry;
    char title[KWNDX_MAX_TITLE + 1];
    size_t length = 0;
    int i;
    CHECK(kwndx_count(help) == 3);
    for (i = 0; i < 3; ++i) {
        CHECK_CODE(kwndx_get_entry(help, i, &entry), KWNDX_OK);
        CHECK(strcmp(entry.keyword, expected[i].keyword) == 0);
        CHECK(entry.keyword_length == strlen(expected[i].keyword));
        CHECK(entry.position == expected[i].position);
        CHECK_CODE(kwndx_title(help, i, title, sizeof title, &length), KWNDX_OK);
        CHECK(strcmp(title, expected[i].title) == 0 && length == strlen(expected[i].title));
    }
    CHECK_CODE(kwndx_get_entry(help, 3, &entry), KWNDX_ERROR_ARGUMENT);
    CHECK_CODE(kwndx_get_entry(help, -1, &entry), KWNDX_ERROR_ARGUMENT);
    /* A title cut to the caller's room, its whole length told. */
    CHECK_CODE(kwndx_title(help, 0, title, 4, &length), KWNDX_OK);
    CHECK(strcmp(title, "Get") == 0 && length == 15);
    kwndx_close(help);
}

static void test_lookups(void) {
    static const char MESSAGE[] = "@@ABCDEFGHIJKLMN\nlong one\n@@abcdefghij\nshort one\n@@FILES\nfiles\n";
    static const struct {
        const char* wanted;
        int code;
        int entry;
    } cases[] = {
        {"FILES", KWNDX_OK, 2},               /* exact */
        {"files", KWNDX_ERROR_NOT_FOUND, -1}, /* bytes, not case */
        {"FILE", KWNDX_ERROR_NOT_FOUND, -1},  /* no prefix */
        {"ABCDEFGHIJKLMN", KWNDX_OK, 0},      /* the cut keyword, as written */
        {"ABCDEFGHIJ", KWNDX_OK, 0},          /* ... and as indexed */
        {"abcdefghij", KWNDX_OK, 1},
        {"abcdefghijk", KWNDX_OK, 1}, /* longer than a keyword can be */
        {"", KWNDX_ERROR_NOT_FOUND, -1},
    };
    kwndx_help* help = NULL;
    size_t i;
    help = open_built("LOOK.MSG", MESSAGE, strlen(MESSAGE));
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int entry = -7;
        int code = kwndx_lookup(help, cases[i].wanted, strlen(cases[i].wanted), &entry);
        if (code != cases[i].code || entry != cases[i].entry) {
            fprintf(stderr, "lookup of \"%s\": %d, entry %d\n", cases[i].wanted, code, entry);
            ++failures;
        }
    }
    kwndx_close(help);
}

/* The text of `entry` read `piece` bytes at a time. */
static size_t read_in_pieces(kwndx_help* help, int entry, const char* charset, unsigned flags, size_t piece, char* into,
                             size_t room) {
    kwndx_text* text = NULL;
    size_t total = 0;
    size_t got = 0;
    if (kwndx_text_open(help, entry, charset, flags, &text) != KWNDX_OK) return (size_t)-1;
    do {
        size_t asked = piece < room - total ? piece : room - total;
        if (kwndx_text_read(text, into + total, asked, &got) != KWNDX_OK) break;
        total += got;
    } while (got > 0 && total < room);
    kwndx_text_close(text);
    return total;
}

static void test_reading(void) {
    kwndx_help* help = open_sample();
    const char* wanted = "A line carrying the marker opens a topic.\r\n\r\n";
    const char* wanted_lf = "A line carrying the marker opens a topic.\n\n";
    char text[256];
    int64_t start = 0;
    int64_t end = 0;
    size_t piece;
    CHECK_CODE(kwndx_topic_range(help, 0, &start, &end), KWNDX_OK);
    CHECK(start == 45 && end == 45 + (int64_t)strlen(wanted));
    for (piece = 1; piece <= strlen(wanted) + 1; ++piece) {
        size_t got = read_in_pieces(help, 0, NULL, 0, piece, text, sizeof text);
        CHECK(got == strlen(wanted) && memcmp(text, wanted, got) == 0);
        got = read_in_pieces(help, 0, NULL, KWNDX_TEXT_LF, piece, text, sizeof text);
        CHECK(got == strlen(wanted_lf) && memcmp(text, wanted_lf, got) == 0);
    }
    /* The last topic runs to the end of the file. */
    CHECK(read_in_pieces(help, 2, NULL, 0, 5, text, sizeof text) == strlen("Exit statuses.\r\n"));
    kwndx_close(help);
}

static void test_conversion(void) {
    /* CP437: 82h is e acute, 01h the smiling face a PC shows, and a tab. */
    static const char MESSAGE[] = "@@CAFE\r\ncaf\x82 \x01\tok\x1b[2J\r\n";
    kwndx_help* help = NULL;
    char text[256];
    size_t piece;
    help = open_built("CP.MSG", MESSAGE, strlen(MESSAGE));
    for (piece = 1; piece <= 40; ++piece) {
        static const char UTF8[] = "caf\xc3\xa9 \xe2\x98\xba\tok\xe2\x86\x90[2J\n";
        size_t got = read_in_pieces(help, 0, "CP437", KWNDX_TEXT_LF, piece, text, sizeof text);
        CHECK(got == strlen(UTF8) && memcmp(text, UTF8, got) == 0);
    }
    {
        /* Unconverted through the terminal filter, the escape shows as '?'. */
        static const char FILTERED[] = "caf? ?\tok?[2J\n";
        size_t got = read_in_pieces(help, 0, NULL, KWNDX_TEXT_LF | KWNDX_TEXT_TERMINAL, 3, text, sizeof text);
        CHECK(got == strlen(FILTERED) && memcmp(text, FILTERED, got) == 0);
    }
    {
        kwndx_text* reading = NULL;
        CHECK_CODE(kwndx_text_open(help, 0, "NO-SUCH-SET", 0, &reading), KWNDX_ERROR_CHARSET);
        CHECK(reading == NULL);
        /* A flag that no version knows. */
        CHECK_CODE(kwndx_text_open(help, 0, NULL, 1u << 10, &reading), KWNDX_ERROR_ARGUMENT);
    }
    kwndx_close(help);
}

/* A UTF-16LE topic whose surrogate pairs straddle every boundary of the
 * reads and of the converter's steps: the same text as iconv makes of the
 * whole, not a pair taken for an invalid sequence where a read cuts it. */
static void test_pairs_across_reads(void) {
    enum { UNITS = 3000, UNIT = 6 };
    static char message[4 + UNITS * UNIT];
    static char whole[UNITS * 8];
    static char read_back[UNITS * 8];
    char* in = message + 4;
    char* out = whole;
    size_t in_left = UNITS * UNIT;
    size_t out_left = sizeof whole;
    iconv_t to_utf8 = iconv_open("UTF-8", "UTF-16LE");
    kwndx_help* help = NULL;
    size_t i;
    memcpy(message, "@@U\n", 4);
    for (i = 0; i < UNITS; ++i) memcpy(message + 4 + i * UNIT, "A\0\x3d\xd8\x00\xde", UNIT); /* A, U+1F600 */
    CHECK(to_utf8 != (iconv_t)-1 && iconv(to_utf8, &in, &in_left, &out, &out_left) == 0);
    iconv_close(to_utf8);
    help = open_built("U16.MSG", message, sizeof message);
    {
        static const size_t pieces[] = {1, 7, 4096, sizeof read_back};
        size_t p;
        for (p = 0; p < sizeof pieces / sizeof pieces[0]; ++p) {
            size_t got = read_in_pieces(help, 0, "UTF-16LE", 0, pieces[p], read_back, sizeof read_back);
            CHECK(got == (size_t)(out - whole) && memcmp(read_back, whole, got) == 0);
        }
    }
    kwndx_close(help);
}

static void test_errors(void) {
    kwndx_help* help = NULL;
    kwndx_problem problem;
    static const char MALFORMED[] = "Number Entries...\0"
                                    "1\r\r\nA\0"
                                    "12\r\n";
    write_text(path("ALONE.MSG"), SAMPLE);
    CHECK_CODE(kwndx_open(path("ALONE.MSG"), NULL, &help, &problem), KWNDX_ERROR_NO_INDEX);
    CHECK(help == NULL && problem.code == KWNDX_ERROR_NO_INDEX && problem.file == KWNDX_FILE_INDEX);
    CHECK_CODE(kwndx_open(path("MISSING.MSG"), NULL, &help, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(problem.system_error == ENOENT && errno == ENOENT && problem.file == KWNDX_FILE_MESSAGE);
    CHECK_CODE(kwndx_open(path("ALONE.MSG"), path("ALONE.MSG"), &help, &problem), KWNDX_ERROR_SAME_FILE);
    CHECK(problem.begins_as_index == 0);
    CHECK_CODE(kwndx_build(path("ALONE.MSG"), path("AN.NDX"), NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_open(path("AN.NDX"), NULL, &help, &problem), KWNDX_ERROR_SAME_FILE);
    CHECK(problem.begins_as_index == 1);
    CHECK_CODE(kwndx_open("/dev/null", NULL, &help, &problem), KWNDX_ERROR_NOT_REGULAR);
    CHECK_CODE(kwndx_open(folder, NULL, &help, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(problem.system_error == EISDIR);
    write_file(path("ALONE.NDX"), MALFORMED, sizeof MALFORMED - 1);
    CHECK_CODE(kwndx_open(path("ALONE.MSG"), NULL, &help, &problem), KWNDX_ERROR_MALFORMED);
    CHECK(problem.offset == 26 && problem.line == 2 && problem.column == 5);
    CHECK(strcmp(problem.expected, "line ends 0D 0A, not 0D 0D 0A") == 0);
    CHECK_CODE(kwndx_open(NULL, NULL, &help, NULL), KWNDX_ERROR_ARGUMENT);
    CHECK(strstr(kwndx_error_text(KWNDX_ERROR_STALE), "out of date") != NULL);
    CHECK(strcmp(kwndx_error_text(12345), "unknown error") == 0);
    CHECK(strcmp(kwndx_version(), KWNDX_VERSION_STRING) == 0 && kwndx_version_number() == KWNDX_VERSION_NUMBER);
    {
        char name[16];
        size_t length = 0;
        CHECK_CODE(kwndx_index_name("sub.d/HELP.TXT", NULL, name, sizeof name, &length), KWNDX_OK);
        CHECK(strcmp(name, "sub.d/HELP.NDX") == 0 && length == 14);
        CHECK_CODE(kwndx_index_name("HELP", "OUT", name, sizeof name, NULL), KWNDX_OK);
        CHECK(strcmp(name, "OUT.NDX") == 0);
        CHECK_CODE(kwndx_index_name("HELP", "A.B.C", name, sizeof name, NULL), KWNDX_OK);
        CHECK(strcmp(name, "A.B.C") == 0);
        CHECK_CODE(kwndx_message_name("HELP", name, sizeof name, NULL), KWNDX_OK);
        CHECK(strcmp(name, "HELP.MSG") == 0);
        CHECK_CODE(kwndx_index_name("a-much-longer-name", NULL, name, sizeof name, &length), KWNDX_ERROR_ARGUMENT);
        CHECK(length == 22);
    }
}

static int note_listed(int entry, const kwndx_listed* listed, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 512 - used, "%d %s %lld '%s' %lld %d\n", entry, listed->entry.keyword,
             (long long)listed->entry.position, listed->title, (long long)listed->title_start, listed->in_place);
    return 0;
}

static int stop_after_two(int entry, const kwndx_listed* listed, void* context) {
    (void)listed;
    (void)context;
    return entry == 1 ? 42 : 0;
}

static void test_list(void) {
    kwndx_help* help = open_sample();
    char notes[512] = "";
    CHECK_CODE(kwndx_list(help, note_listed, notes), KWNDX_OK);
    CHECK(strcmp(notes,
                 "0 INTRO 45 'Getting started' 27 1\n1 FILES 117 'Files and names' 99 1\n2 EXIT 155 '' -1 1\n") == 0);
    CHECK_CODE(kwndx_list(help, stop_after_two, NULL), KWNDX_ERROR_STOPPED);
    kwndx_close(help);
    /* Out of date: the entries that no longer follow their lines have no title. */
    write_text(path("HELP.MSG"), "One line more\r\n@@INTRO\r\n'Getting started\r\ntext\r\n");
    CHECK_CODE(kwndx_open(path("HELP.MSG"), path("HELP.NDX"), &help, NULL), KWNDX_OK);
    notes[0] = '\0';
    CHECK_CODE(kwndx_list(help, note_listed, notes), KWNDX_OK);
    CHECK(strcmp(notes, "0 INTRO 45 '' -1 0\n1 FILES 117 '' -1 0\n2 EXIT 155 '' -1 0\n") == 0);
    kwndx_close(help);
}

static int note_line(const kwndx_keyword_line* line, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 512 - used, "[%lld,%lld) %.*s at %lld, title %lld '%.*s'\n", (long long)line->start,
             (long long)line->finish, (int)line->keyword_length, line->keyword, (long long)line->position,
             (long long)line->title_start, (int)line->title_length, line->title);
    return 0;
}

static int first_line_only(const kwndx_keyword_line* line, void* context) {
    (void)line;
    (void)context;
    return 1;
}

static int first_line_only_1_0(const kwndx_keyword_line* line, void* context) {
    (void)line;
    (void)context;
    return 0;
}

static void gather(const void* bytes, size_t length, void* context) {
    char* text = context;
    strncat(text, bytes, length);
}

/* The two calls whose callbacks 1.1 brought to its one convention, as a
 * program built against 1.0 still binds them. */
int kwndx_list_as_1_0(kwndx_help* help, kwndx_list_fn each, void* context);
int kwndx_walk_as_1_0(kwndx_help* help, int64_t from, kwndx_line_fn lines, kwndx_bytes_fn text, void* context,
                      size_t window);
__asm__(".symver kwndx_list_as_1_0, kwndx_list@KWNDX_1.0");
__asm__(".symver kwndx_walk_as_1_0, kwndx_walk@KWNDX_1.0");

static int go_on_with_nonzero(const kwndx_keyword_line* line, void* context) {
    (void)line;
    ++*(int*)context;
    return 1;
}

static void test_one_zero_conventions(void) {
    kwndx_help* help = open_sample();
    char text[512] = "";
    int lines = 0;
    /* 1.0: a listing's callback's nonzero is the listing's answer; a
     * walk's line callback goes on with nonzero and ends it with 0. */
    CHECK(kwndx_list_as_1_0(help, stop_after_two, NULL) == 42);
    CHECK_CODE(kwndx_walk_as_1_0(help, 0, go_on_with_nonzero, NULL, &lines, 0), KWNDX_OK);
    CHECK(lines == 3);
    CHECK_CODE(kwndx_walk_as_1_0(help, 117, first_line_only_1_0, gather, text, 1024), KWNDX_OK);
    CHECK(strcmp(text, "kwndx HELP reads HELP.MSG.\r\n\r\n") == 0);
    kwndx_close(help);
}

static void test_walk(void) {
    kwndx_help* help = open_sample();
    char notes[512] = "";
    char text[512] = "";
    CHECK_CODE(kwndx_walk(help, 0, note_line, NULL, notes, 0), KWNDX_OK);
    CHECK(strcmp(notes, "[18,27) INTRO at 45, title 27 'Getting started'\n"
                        "[90,99) FILES at 117, title 99 'Files and names'\n"
                        "[147,155) EXIT at 155, title -1 ''\n") == 0);
    /* From a position to the next keyword line: the topic's text. */
    CHECK_CODE(kwndx_walk(help, 117, first_line_only, gather, text, 1024), KWNDX_ERROR_STOPPED);
    CHECK(strcmp(text, "kwndx HELP reads HELP.MSG.\r\n\r\n") == 0);
    CHECK_CODE(kwndx_walk(help, 0, NULL, NULL, NULL, 100), KWNDX_ERROR_ARGUMENT);
    CHECK_CODE(kwndx_walk(help, -1, NULL, NULL, NULL, 0), KWNDX_ERROR_ARGUMENT);
    kwndx_close(help);
}

/* The waits told, and the pipe on which the holder of the lock is told to
 * let it go. */
struct waiting {
    int waits;
    int release;
};

static void count_wait(void* context) {
    struct waiting* w = context;
    ++w->waits;
    if (write(w->release, "x", 1) != 1) exit(2);
}

/* A run that holds the index's lock until the open has waited more than a
 * second: the open waits for it, and says so once. The holder lets go when
 * told, not after a time, so that a loaded machine cannot change what is
 * seen. */
static void test_waiting(void) {
    int ready[2], release[2];
    struct waiting w = {0, -1};
    kwndx_help* help = NULL;
    pid_t child;
    char byte = 0;
    write_text(path("HELP.MSG"), SAMPLE);
    CHECK_CODE(kwndx_build(path("HELP.MSG"), NULL, NULL, NULL), KWNDX_OK);
    if (pipe(ready) != 0 || pipe(release) != 0) exit(2);
    child = fork();
    if (child == 0) {
        int fd = open(path("HELP.NDX"), O_RDONLY);
        close(release[1]);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
        /* Held until the open has told its wait (or given up, its end of
         * the pipe closed at its exit). */
        if (read(release[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    if (read(ready[0], &byte, 1) != 1) exit(2);
    w.release = release[1];
    CHECK_CODE(kwndx_open_waiting(path("HELP.MSG"), NULL, count_wait, &w, &help, NULL), KWNDX_OK);
    CHECK(w.waits == 1 && kwndx_count(help) == 3);
    kwndx_close(help);
    close(release[1]);
    waitpid(child, NULL, 0);
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
}

static void note_warning(const kwndx_warning* warning, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 1024 - used, "%lld:%lld@%lld %s [%.*s]\n", (long long)warning->line,
             (long long)warning->column, (long long)warning->offset, warning->text, (int)warning->keyword_length,
             warning->keyword != NULL ? warning->keyword : "");
}

static void note_scanned(int entry, const kwndx_scanned* scanned, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 1024 - used, "entry %d %s at %lld, marker %lld:%lld@%lld\n", entry, scanned->keyword,
             (long long)scanned->position, (long long)scanned->line, (long long)scanned->column,
             (long long)scanned->offset);
}

/* The scan alone, with no index; and a walk over a message file alone. */
static void test_inspect(void) {
    char notes[1024] = "";
    long long warnings = -1;
    kwndx_help* help = NULL;
    char lines[512] = "";
    write_text(path("I.MSG"), "text\n @@ONE\nx\n@@ONE\n");
    CHECK_CODE(kwndx_inspect(path("I.MSG"), note_warning, note_scanned, notes, &warnings, NULL), KWNDX_OK);
    CHECK(warnings == 2);
    CHECK(strcmp(notes, "4:1@14 duplicate keyword \"ONE\": a lookup finds the one on line 2 [ONE]\n"
                        "4:1@14 keyword line with no text after it []\n"
                        "entry 0 ONE at 12, marker 2:2@6\nentry 1 ONE at 20, marker 4:1@14\n") == 0);
    CHECK_CODE(kwndx_inspect(path("NONE.MSG"), NULL, NULL, NULL, NULL, NULL), KWNDX_ERROR_SYSTEM);
    CHECK_CODE(kwndx_open_message(path("I.MSG"), &help, NULL), KWNDX_OK);
    CHECK(kwndx_count(help) == 0);
    CHECK_CODE(kwndx_walk(help, 0, note_line, NULL, lines, 0), KWNDX_OK);
    CHECK(strcmp(lines, "[5,12) ONE at 12, title -1 ''\n[14,20) ONE at 20, title -1 ''\n") == 0);
    kwndx_close(help);
}

/* An index built, then the message file changed under it. */
static void test_stale(void) {
    static const struct {
        const char* what;
        const char* changed;
        const char* keyword;
    } cases[] = {
        {"a line added at the top", "New first line\r\n", "FILES"},
        {"a topic moved down", NULL, "EXIT"},
        {"a keyword renamed", NULL, "FILES"},
        {"the file cut short", NULL, "EXIT"},
        {"a title line added", NULL, "EXIT"},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char changed[512];
        kwndx_help* help = NULL;
        int entry = -1;
        int64_t start = 0;
        int64_t end = 0;
        char title[KWNDX_MAX_TITLE + 1];
        kwndx_text* text = NULL;
        write_text(path("OLD.MSG"), SAMPLE);
        CHECK_CODE(kwndx_build(path("OLD.MSG"), NULL, NULL, NULL), KWNDX_OK);
        if (i == 0) {
            snprintf(changed, sizeof changed, "%s%s", cases[i].changed, SAMPLE);
        } else if (i == 1) {
            snprintf(changed, sizeof changed, "%.*s\r\nmore text\r\n%s", 147, SAMPLE, SAMPLE + 147);
        } else if (i == 2) {
            snprintf(changed, sizeof changed, "%s", SAMPLE);
            memcpy(strstr(changed, "@@FILES"), "@@FILED", 7);
        } else if (i == 3) {
            snprintf(changed, sizeof changed, "%.*s", 120, SAMPLE);
        } else {
            snprintf(changed, sizeof changed, "%.*s'A title\r\n%s", 155, SAMPLE, SAMPLE + 155);
        }
        write_text(path("OLD.MSG"), changed);
        CHECK_CODE(kwndx_open(path("OLD.MSG"), NULL, &help, NULL), KWNDX_OK);
        /* The lookup finds the entry in memory; each call that reads its
         * bytes tells that it is out of date. */
        if (kwndx_lookup(help, cases[i].keyword, strlen(cases[i].keyword), &entry) != KWNDX_OK) {
            fprintf(stderr, "%s: the lookup of %s fails\n", cases[i].what, cases[i].keyword);
            ++failures;
        }
        CHECK(entry >= 0);
        if (entry >= 0) {
            CHECK_CODE(kwndx_topic_range(help, entry, &start, &end), KWNDX_ERROR_STALE);
            CHECK_CODE(kwndx_title(help, entry, title, sizeof title, NULL), KWNDX_ERROR_STALE);
            CHECK_CODE(kwndx_text_open(help, entry, NULL, 0, &text), KWNDX_ERROR_STALE);
        }
        kwndx_close(help);
    }
}

static void test_verdict(void) {
    static const char MESSAGE[] = "@@ONE\ntext\n@@ONE\nagain\n";
    kwndx_verdict verdict;
    char notes[1024] = "";
    write_text(path("V.MSG"), MESSAGE);
    CHECK_CODE(kwndx_check(path("V.MSG"), NULL, &verdict, note_warning, notes, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_NO_INDEX && verdict.entries_now == 2 && verdict.warnings == 1);
    CHECK(strcmp(notes, "3:1@11 duplicate keyword \"ONE\": a lookup finds the one on line 1 [ONE]\n") == 0);
    CHECK_CODE(kwndx_build(path("V.MSG"), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_check(path("V.MSG"), NULL, &verdict, NULL, NULL, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_UP_TO_DATE && verdict.entries_index == 2 && verdict.difference == -1);
    write_text(path("V.MSG"), "@@ONE\ntext\n@@TWO\nagain\n");
    CHECK_CODE(kwndx_check(path("V.MSG"), NULL, &verdict, NULL, NULL, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_STALE && verdict.difference == 1);
    CHECK(strcmp(verdict.index_keyword, "ONE") == 0 && strcmp(verdict.now_keyword, "TWO") == 0);
    CHECK(verdict.index_position == 17 && verdict.now_position == 17);
    /* One topic more at the end of today's file, and one topic fewer: the
     * entries in common agree, and the index is stale all the same. */
    {
        static const struct {
            const char* indexed;
            const char* now;
            int difference;
            const char* index_keyword;
            const char* now_keyword;
        } ends[] = {
            {"@@ONE\ntext\n", "@@ONE\ntext\n@@TWO\nmore\n", 1, "", "TWO"},
            {"@@ONE\ntext\n@@TWO\nmore\n", "@@ONE\ntext\n", 1, "TWO", ""},
        };
        size_t i;
        for (i = 0; i < sizeof ends / sizeof ends[0]; ++i) {
            write_text(path("E.MSG"), ends[i].indexed);
            CHECK_CODE(kwndx_build(path("E.MSG"), NULL, NULL, NULL), KWNDX_OK);
            write_text(path("E.MSG"), ends[i].now);
            CHECK_CODE(kwndx_check(path("E.MSG"), NULL, &verdict, NULL, NULL, NULL), KWNDX_OK);
            CHECK(verdict.state == KWNDX_STALE && verdict.difference == ends[i].difference);
            CHECK(strcmp(verdict.index_keyword, ends[i].index_keyword) == 0);
            CHECK(strcmp(verdict.now_keyword, ends[i].now_keyword) == 0);
            CHECK((verdict.index_keyword[0] == '\0') == (verdict.index_position == -1));
            CHECK((verdict.now_keyword[0] == '\0') == (verdict.now_position == -1));
        }
    }
    write_text(path("V.NDX"), "Number Entries...");
    CHECK_CODE(kwndx_check(path("V.MSG"), NULL, &verdict, NULL, NULL, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_MALFORMED && verdict.problem.offset == 17);
    CHECK(strcmp(verdict.problem.expected, "expected a NUL after the header text") == 0);
}

/* The builder writes what kwndx writes, and leaves nothing behind it
 * where it cannot. */
static void test_build(void) {
    static const char* const MESSAGES[] = {
        SAMPLE,
        "",
        "no keyword at all\n",
        "@@\n'\n@@A\n@@ABCDEFGHIJKLMNOP\r\n'title\r\ntext\x1a",
    };
    size_t i;
    char command[1024];
    int count = -1;
    kwndx_problem problem;
    for (i = 0; i < sizeof MESSAGES / sizeof MESSAGES[0]; ++i) {
        size_t mine_length = 0;
        size_t theirs_length = 0;
        char* mine;
        char* theirs;
        write_text(path("B.MSG"), MESSAGES[i]);
        CHECK_CODE(kwndx_build(path("B.MSG"), path("MINE.NDX"), NULL, NULL), KWNDX_OK);
        snprintf(command, sizeof command, "TERM=dumb '%s' --quiet '%s' '%s' </dev/null", KWNDX_BINARY, path("B.MSG"),
                 path("THEIRS.NDX"));
        CHECK(system(command) == 0);
        mine = read_file(path("MINE.NDX"), &mine_length);
        theirs = read_file(path("THEIRS.NDX"), &theirs_length);
        CHECK(mine_length == theirs_length && memcmp(mine, theirs, mine_length) == 0);
        free(mine);
        free(theirs);
    }
    write_text(path("HELP.MSG"), SAMPLE);
    CHECK_CODE(kwndx_build(path("HELP.MSG"), path("COUNTED.NDX"), &count, NULL), KWNDX_OK);
    CHECK(count == 3);
    /* A full device: the write fails and says why. */
    CHECK(symlink("/dev/full", path("FULL.NDX")) == 0);
    CHECK_CODE(kwndx_build(path("HELP.MSG"), path("FULL.NDX"), NULL, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(problem.system_error == ENOSPC && problem.file == KWNDX_FILE_INDEX);
    /* A folder that is not there: the old index, and nothing new. */
    CHECK_CODE(kwndx_build(path("HELP.MSG"), path("no/such/folder/X.NDX"), NULL, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(problem.system_error == ENOENT);
    /* A write that fails part of the way (the file size limit stands in
     * for a full disk): the old index is as it was, and no new file stays. */
    {
        pid_t child;
        int status = 0;
        char* kept;
        write_text(path("OLD.NDX"), "the old index\n");
        child = fork();
        if (child == 0) {
            struct rlimit limit = {10, 10};
            kwndx_problem failed;
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            _exit(kwndx_build(path("HELP.MSG"), path("OLD.NDX"), NULL, &failed) == KWNDX_ERROR_SYSTEM &&
                          failed.system_error == EFBIG
                      ? 0
                      : 1);
        }
        waitpid(child, &status, 0);
        CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        kept = read_file(path("OLD.NDX"), NULL);
        CHECK(strcmp(kept, "the old index\n") == 0);
        free(kept);
        snprintf(command, sizeof command, "ls -A '%s' | grep -q '^\\.OLD'", folder);
        CHECK(system(command) != 0);
    }
    /* A message file that cannot be read whole leaves the old index. */
    {
        size_t before = 0;
        char* old;
        write_text(path("KEEP.NDX"), "old index\n");
        CHECK_CODE(kwndx_build(folder, path("KEEP.NDX"), NULL, &problem), KWNDX_ERROR_SYSTEM);
        CHECK(problem.file == KWNDX_FILE_MESSAGE);
        old = read_file(path("KEEP.NDX"), &before);
        CHECK(strcmp(old, "old index\n") == 0);
        free(old);
        snprintf(command, sizeof command, "ls -A '%s' | grep -c '^\\.' >/dev/null", folder);
        CHECK(system(command) != 0); /* no .NAME.XXXXXX left */
    }
}

/* A message file whose one topic, BIG, is `length` bytes of `fill`, far
 * longer than any window the library reads in. */
static void write_big_topic(const char* name, size_t length, char fill) {
    static const char head[] = "@@BIG\n";
    char* bytes = malloc(sizeof head - 1 + length);
    memcpy(bytes, head, sizeof head - 1);
    memset(bytes + sizeof head - 1, fill, length);
    write_file(name, bytes, sizeof head - 1 + length);
    free(bytes);
}

/* Longer than a step of the file system's clock, so that a rewrite shows
 * in the file's time of last change. */
static void pause_past_clock_step(void) {
    struct timespec pause = {0, 50L * 1000 * 1000};
    nanosleep(&pause, NULL);
}

enum { BIG_TOPIC = 300 * 1000 };

static void test_closed_handle(void) {
    /* A text read after kwndx_close() of its handle reads its own file,
     * not another that has taken the descriptor's number meanwhile. */
    kwndx_help* help = NULL;
    kwndx_text* text = NULL;
    static char piece[BIG_TOPIC];
    size_t total = 0;
    size_t got = 0;
    int stray;
    int only_x = 1;
    write_big_topic(path("BIG.MSG"), BIG_TOPIC, 'x');
    CHECK_CODE(kwndx_build(path("BIG.MSG"), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_open(path("BIG.MSG"), NULL, &help, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_text_open(help, 0, NULL, 0, &text), KWNDX_OK);
    kwndx_close(help);
    write_big_topic(path("OTHER.MSG"), BIG_TOPIC, 'o');
    stray = open(path("OTHER.MSG"), O_RDONLY);
    do {
        size_t i;
        CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_OK);
        for (i = 0; i < got; ++i) only_x = only_x && piece[i] == 'x';
        total += got;
    } while (got > 0 && total <= BIG_TOPIC);
    CHECK(total == BIG_TOPIC && only_x);
    kwndx_text_close(text);
    close(stray);
}

/* Rewrites the big topic in place with other bytes, or cuts it short. */
static void change_big_topic(const char* name, int cut) {
    pause_past_clock_step();
    if (cut) {
        CHECK(truncate(name, 1000) == 0);
    } else {
        write_big_topic(name, BIG_TOPIC, 'y');
    }
}

struct Change {
    const char* name;
    int cut;
    int pieces;
};

/* After the first piece of a walk's text, the file changes under it. */
static void change_after_first_piece(const void* bytes, size_t length, void* context) {
    struct Change* change = context;
    (void)bytes;
    (void)length;
    if (change->pieces++ == 0) change_big_topic(change->name, change->cut);
}

static void test_torn_reads(void) {
    /* A topic read in several reads while its file is rewritten in place
     * (the same layout, other bytes) or cut short: the stale error, never
     * a mix of two versions, nor a short text with KWNDX_OK. */
    int cut;
    for (cut = 0; cut <= 1; ++cut) {
        kwndx_help* help = NULL;
        kwndx_text* text = NULL;
        static char piece[4096];
        size_t got = 0;
        int code = KWNDX_OK;
        int reads = 0;
        struct Change change = {NULL, 0, 0};
        write_big_topic(path("TORN.MSG"), BIG_TOPIC, 'x');
        CHECK_CODE(kwndx_build(path("TORN.MSG"), NULL, NULL, NULL), KWNDX_OK);
        CHECK_CODE(kwndx_open(path("TORN.MSG"), NULL, &help, NULL), KWNDX_OK);
        CHECK_CODE(kwndx_text_open(help, 0, NULL, 0, &text), KWNDX_OK);
        CHECK_CODE(kwndx_text_read(text, piece, sizeof piece, &got), KWNDX_OK);
        change_big_topic(path("TORN.MSG"), cut);
        while (code == KWNDX_OK && got > 0 && ++reads < 1000) {
            size_t i;
            code = kwndx_text_read(text, piece, sizeof piece, &got);
            for (i = 0; code == KWNDX_OK && i < got; ++i)
                if (piece[i] != 'x') code = -1;
        }
        if (code != KWNDX_ERROR_STALE) {
            fprintf(stderr, "a text read while its file was %s gave %d, not the stale error\n",
                    cut ? "cut short" : "rewritten", code);
            ++failures;
        }
        kwndx_text_close(text);
        /* The same for a walk. */
        write_big_topic(path("TORN.MSG"), BIG_TOPIC, 'x');
        change.name = path("TORN.MSG");
        change.cut = cut;
        CHECK_CODE(kwndx_walk(help, 0, NULL, change_after_first_piece, &change, 1024), KWNDX_ERROR_STALE);
        kwndx_close(help);
    }
}

static const struct api_case TESTS[] = {
    {"Entries", test_entries},
    {"Lookups", test_lookups},
    {"Reading", test_reading},
    {"Conversion", test_conversion},
    {"Errors", test_errors},
    {"List", test_list},
    {"Walk", test_walk},
    {"Waiting", test_waiting},
    {"Stale", test_stale},
    {"OneZeroConventions", test_one_zero_conventions},
    {"Verdict", test_verdict},
    {"Inspect", test_inspect},
    {"Build", test_build},
    {"ClosedHandle", test_closed_handle},
    {"PairsAcrossReads", test_pairs_across_reads},
    {"TornReads", test_torn_reads},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
