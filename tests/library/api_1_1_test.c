/* The calls that 1.1 brought, from C: the loose lookup and its
 * candidates, the search, the scan-open, opening from a descriptor and
 * from memory, a handle's character set, the words of a failure, the
 * builder's steps, and records passed with sizes other than this
 * header's. */
#define _DEFAULT_SOURCE
#include <sys/mman.h>

#include "api_harness.h"

/* A help file whose keywords answer loose lookups in every way. */
static const char LOOSE[] = "@@PRINT\r\nPrinting.\r\n"
                            "@@PRINTER\r\nThe printer.\r\n"
                            "@@Setup\r\nSetting up.\r\n"
                            "@@SETUP\r\nAgain.\r\n"
                            "@@COLOURS\r\nColours.\r\n"
                            "@@LONGKEYWORD\r\nCut at ten bytes.\r\n";

static kwndx_help* open_text(const char* text) { return open_built("L.MSG", text, strlen(text)); }

static void test_find(void) {
    static const struct find_case cases[] = {
        {"PRINT", KWNDX_OK, 0, KWNDX_MATCH_EXACT, 1, {0}},
        {"printer", KWNDX_OK, 1, KWNDX_MATCH_CASE, 1, {0}},
        {"col", KWNDX_OK, 4, KWNDX_MATCH_PREFIX, 1, {0}},
        {"LONGKEYWORDS", KWNDX_OK, 5, KWNDX_MATCH_CUT, 1, {0}},
        {"Setup", KWNDX_OK, 2, KWNDX_MATCH_EXACT, 1, {0}},
        /* Two keywords equal it but for case; two more begin with it. */
        {"setup", KWNDX_ERROR_AMBIGUOUS, -1, KWNDX_MATCH_CASE, 2, {2, 3}},
        {"pr", KWNDX_ERROR_AMBIGUOUS, -1, KWNDX_MATCH_PREFIX, 2, {0, 1}},
        {"NOTHING", KWNDX_ERROR_NOT_FOUND, -1, KWNDX_MATCH_PREFIX, 0, {0}},
    };
    kwndx_help* help = open_text(LOOSE);
    check_find_cases(help, cases, sizeof cases / sizeof cases[0]);
    /* Room for fewer candidates than there are: the count tells all. */
    {
        int one = -1;
        kwndx_match match;
        memset(&match, 0, sizeof match);
        match.size = sizeof match;
        match.candidates = &one;
        match.room = 1;
        CHECK_CODE(kwndx_find(help, "P", 1, &match), KWNDX_ERROR_AMBIGUOUS);
        CHECK(match.count == 2 && one == 0);
    }
    kwndx_close(help);
    /* A topic added since the index was written: stale, with no entry. */
    write_text(path("L.MSG"), "@@PRINT\r\nPrinting.\r\n@@NEWTOPIC\r\nNew.\r\n");
    CHECK_CODE(kwndx_open(path("L.MSG"), NULL, &help, NULL), KWNDX_OK);
    {
        kwndx_match match;
        memset(&match, 0, sizeof match);
        match.size = sizeof match;
        CHECK_CODE(kwndx_find(help, "NEWTOPIC", 8, &match), KWNDX_ERROR_STALE);
        CHECK(match.entry == -1);
    }
    kwndx_close(help);
}

/* The search's matches, as "LINE@OFFSET KIND ENTRY: TEXT" lines. */
static int note_match(const kwndx_search_match* match, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 1024 - used, "%lld@%lld %d %d: %.*s\n", (long long)match->line, (long long)match->offset,
             match->kind, match->entry, (int)match->text_length, match->text);
    return 0;
}

static int stop_at_first(const kwndx_search_match* match, void* context) {
    (void)match;
    ++*(int*)context;
    return 1;
}

static void test_search(void) {
    static const char TEXT[] = "Preface: the Needle is here\r\n"
                               "@@ONE needle\r\n"
                               "'A needle title\r\n"
                               "no match\r\n"
                               "a NEEDLE and a needle\r\n"
                               "@@TWO\r\n"
                               "last needle";
    kwndx_help* help = open_text(TEXT);
    char notes[1024] = "";
    int seen = 0;
    CHECK_CODE(kwndx_search(help, "needle", 6, note_match, notes), KWNDX_OK);
    CHECK(strcmp(notes, "1@0 0 -1: Preface: the Needle is here\n"
                        "2@29 1 -1: @@ONE needle\n"
                        "3@43 2 0: 'A needle title\n"
                        "5@70 3 0: a NEEDLE and a needle\n"
                        "7@100 3 1: last needle\n") == 0);
    if (strlen(notes) > 0 && notes[0] != '1') fprintf(stderr, "%s", notes);
    CHECK_CODE(kwndx_search(help, "needle", 6, stop_at_first, &seen), KWNDX_ERROR_STOPPED);
    CHECK(seen == 1);
    notes[0] = '\0';
    CHECK_CODE(kwndx_search(help, "", 0, note_match, notes), KWNDX_OK);
    CHECK(notes[0] == '\0');
    CHECK_CODE(kwndx_search(help, "x", 1, NULL, NULL), KWNDX_ERROR_ARGUMENT);
    kwndx_close(help);
}

static void test_scan_open(void) {
    kwndx_help* help = NULL;
    kwndx_open_options options;
    kwndx_entry entry;
    int found = -1;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    write_text(path("S.MSG"), SAMPLE);
    /* Missing: without the flag an error, with it the scan's entries. */
    CHECK_CODE(kwndx_open(path("S.MSG"), NULL, &help, NULL), KWNDX_ERROR_NO_INDEX);
    CHECK_CODE(kwndx_open_with(path("S.MSG"), NULL, &options, &help, NULL), KWNDX_OK);
    CHECK(kwndx_scanned_because(help) == KWNDX_NO_INDEX);
    CHECK(kwndx_count(help) == 3);
    CHECK_CODE(kwndx_lookup(help, "FILES", 5, &found), KWNDX_OK);
    CHECK_CODE(kwndx_get_entry(help, found, &entry), KWNDX_OK);
    CHECK(entry.position == 117);
    kwndx_close(help);
    /* Up to date: from the index. */
    CHECK_CODE(kwndx_build(path("S.MSG"), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_open_with(path("S.MSG"), NULL, &options, &help, NULL), KWNDX_OK);
    CHECK(kwndx_scanned_because(help) == KWNDX_UP_TO_DATE);
    kwndx_close(help);
    /* Stale: a line added at the top moves every topic; the scan's
     * positions are today's, and the text is the right one. */
    {
        char changed[512];
        char buffer[64];
        size_t got = 0;
        kwndx_text* text = NULL;
        snprintf(changed, sizeof changed, "One line more\r\n%s", SAMPLE);
        write_text(path("S.MSG"), changed);
        CHECK_CODE(kwndx_open_with(path("S.MSG"), NULL, &options, &help, NULL), KWNDX_OK);
        CHECK(kwndx_scanned_because(help) == KWNDX_STALE);
        CHECK_CODE(kwndx_lookup(help, "FILES", 5, &found), KWNDX_OK);
        CHECK_CODE(kwndx_get_entry(help, found, &entry), KWNDX_OK);
        CHECK(entry.position == 117 + 15);
        CHECK_CODE(kwndx_text_open(help, found, NULL, 0, &text), KWNDX_OK);
        CHECK_CODE(kwndx_text_read(text, buffer, sizeof buffer - 1, &got), KWNDX_OK);
        buffer[got] = '\0';
        CHECK(strcmp(buffer, "kwndx HELP reads HELP.MSG.\r\n\r\n") == 0);
        kwndx_text_close(text);
        kwndx_close(help);
    }
    /* Malformed. */
    write_text(path("S.NDX"), "not an index");
    CHECK_CODE(kwndx_open_with(path("S.MSG"), NULL, &options, &help, NULL), KWNDX_OK);
    CHECK(kwndx_scanned_because(help) == KWNDX_MALFORMED);
    kwndx_close(help);
    /* A flag not known here. */
    options.flags = 0x80;
    CHECK_CODE(kwndx_open_with(path("S.MSG"), NULL, &options, &help, NULL), KWNDX_ERROR_ARGUMENT);
}

/* The text of entry `entry`, NUL-terminated, into `into`. */
static void read_topic(kwndx_help* help, int entry, char* into, size_t size) {
    kwndx_text* text = NULL;
    size_t got = 0;
    into[0] = '\0';
    CHECK_CODE(kwndx_text_open(help, entry, NULL, 0, &text), KWNDX_OK);
    if (text != NULL) CHECK_CODE(kwndx_text_read(text, into, size - 1, &got), KWNDX_OK);
    into[got] = '\0';
    kwndx_text_close(text);
}

static void test_open_fd(void) {
    kwndx_help* help = NULL;
    char text[128];
    int message;
    int index;
    kwndx_close(open_sample());
    message = open(path("HELP.MSG"), O_RDONLY);
    index = open(path("HELP.NDX"), O_RDONLY);
    /* Wherever the caller's offsets stand, the files are read from their
     * start, and the offsets are left where they were. */
    CHECK(lseek(message, 5, SEEK_SET) == 5 && lseek(index, 7, SEEK_SET) == 7);
    CHECK_CODE(kwndx_open_fd(message, index, NULL, &help, NULL), KWNDX_OK);
    CHECK(lseek(message, 0, SEEK_CUR) == 5 && lseek(index, 0, SEEK_CUR) == 7);
    CHECK(kwndx_count(help) == 3);
    read_topic(help, 1, text, sizeof text);
    CHECK(strcmp(text, "kwndx HELP reads HELP.MSG.\r\n\r\n") == 0);
    kwndx_close(help);
    /* The handle took duplicates: the caller's descriptors stay open. */
    CHECK(fcntl(message, F_GETFD) != -1 && fcntl(index, F_GETFD) != -1);
    CHECK_CODE(kwndx_open_fd(message, -1, NULL, &help, NULL), KWNDX_ERROR_NO_INDEX);
    CHECK(help == NULL);
    CHECK_CODE(kwndx_open_fd(message, message, NULL, &help, NULL), KWNDX_ERROR_SAME_FILE);
    CHECK_CODE(kwndx_open_fd(-1, index, NULL, &help, NULL), KWNDX_ERROR_ARGUMENT);
    close(message);
    close(index);
    /* A pipe is no message file. */
    {
        int ends[2];
        CHECK(pipe(ends) == 0);
        CHECK_CODE(kwndx_open_fd(ends[0], -1, NULL, &help, NULL), KWNDX_ERROR_NOT_REGULAR);
        close(ends[0]);
        close(ends[1]);
    }
}

static void test_open_memory(void) {
    kwndx_help* help = NULL;
    kwndx_open_options options;
    size_t index_length = 0;
    char* index;
    char* message = malloc(sizeof SAMPLE);
    char text[128];
    kwndx_close(open_sample());
    index = read_file(path("HELP.NDX"), &index_length);
    memcpy(message, SAMPLE, sizeof SAMPLE);
    CHECK_CODE(kwndx_open_memory(message, strlen(SAMPLE), index, index_length, NULL, &help, NULL), KWNDX_OK);
    /* The bytes were copied: the caller's may go. */
    memset(message, 'x', strlen(SAMPLE));
    free(message);
    free(index);
    CHECK(kwndx_count(help) == 3);
    read_topic(help, 2, text, sizeof text);
    CHECK(strcmp(text, "Exit statuses.\r\n") == 0);
    kwndx_close(help);
    /* No index: the scan-open serves the entries. */
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    CHECK_CODE(kwndx_open_memory(SAMPLE, strlen(SAMPLE), NULL, 0, NULL, &help, NULL), KWNDX_ERROR_NO_INDEX);
    CHECK_CODE(kwndx_open_memory(SAMPLE, strlen(SAMPLE), NULL, 0, &options, &help, NULL), KWNDX_OK);
    CHECK(kwndx_scanned_because(help) == KWNDX_NO_INDEX && kwndx_count(help) == 3);
    read_topic(help, 0, text, sizeof text);
    CHECK(strcmp(text, "A line carrying the marker opens a topic.\r\n\r\n") == 0);
    kwndx_close(help);
    /* A malformed index in memory says where. */
    {
        kwndx_problem problem;
        CHECK_CODE(kwndx_open_memory(SAMPLE, strlen(SAMPLE), "Number", 6, NULL, &help, &problem),
                   KWNDX_ERROR_MALFORMED);
        CHECK(problem.file == KWNDX_FILE_INDEX && problem.offset == 6);
    }
}

/* The forms of 1.1 to 1.3, which a program built before 1.4 binds. */
int keyword_text_1_1(kwndx_help* help, int entry, char* text, size_t size, size_t* length);
int search_1_1(kwndx_help* help, const char* word, size_t length, kwndx_search_fn each, void* context);
__asm__(".symver keyword_text_1_1, kwndx_keyword_text@KWNDX_1.1");
__asm__(".symver search_1_1, kwndx_search@KWNDX_1.1");

static void test_charset(void) {
    /* CP437: 82h is e acute, 01h a smiling face on a PC's screen. */
    static const char TEXT[] = "@@CAF\x82\r\n'Caf\x82 \x01\r\nThe caf\x82.\r\n";
    kwndx_help* help = open_text(TEXT);
    char text[64];
    size_t length = 0;
    kwndx_match match;
    memset(&match, 0, sizeof match);
    match.size = sizeof match;
    CHECK_CODE(kwndx_set_charset(help, "NO-SUCH-SET"), KWNDX_ERROR_CHARSET);
    /* Without a set, bytes that are not UTF-8 become U+FFFD. */
    CHECK_CODE(keyword_text_1_1(help, 0, text, sizeof text, &length), KWNDX_OK);
    CHECK(strcmp(text, "CAF\xEF\xBF\xBD") == 0 && length == 6);
    CHECK_CODE(kwndx_set_charset(help, "CP437"), KWNDX_OK);
    CHECK_CODE(keyword_text_1_1(help, 0, text, sizeof text, &length), KWNDX_OK);
    CHECK(strcmp(text, "CAF\xC3\xA9") == 0);
    CHECK_CODE(kwndx_title(help, 0, text, sizeof text, NULL), KWNDX_OK);
    CHECK(strcmp(text, "Caf\xC3\xA9 \xE2\x98\xBA") == 0);
    /* Words are taken in UTF-8. */
    CHECK_CODE(kwndx_find(help, "caf\xC3\xA9", 5, &match), KWNDX_OK);
    CHECK(match.entry == 0 && match.how == KWNDX_MATCH_CASE);
    read_topic(help, 0, text, sizeof text);
    CHECK(strcmp(text, "The caf\xC3\xA9.\r\n") == 0);
    {
        char notes[1024] = "";
        CHECK_CODE(search_1_1(help, "CAF\xC3\xA9.", 6, note_match, notes), KWNDX_OK);
        CHECK(strcmp(notes, "3@17 3 0: The caf\x82.\n") == 0);
    }
    kwndx_close(help);
}

static void test_last_error(void) {
    kwndx_help* help = NULL;
    kwndx_problem problem;
    char text[128];
    size_t length = 0;
    int entry = 0;
    CHECK_CODE(kwndx_open(path("NONE.MSG"), NULL, &help, &problem), KWNDX_ERROR_SYSTEM);
    snprintf(text, sizeof text, "%s: No such file or directory", path("NONE.MSG"));
    CHECK(strcmp(kwndx_last_error(NULL), text) == 0);
    CHECK_CODE(kwndx_problem_text(&problem, text, sizeof text, &length), KWNDX_OK);
    CHECK(strcmp(text, "No such file or directory") == 0 && length == strlen(text));
    /* Cut to the room given, the length whole. */
    CHECK_CODE(kwndx_problem_text(&problem, text, 3, &length), KWNDX_OK);
    CHECK(strcmp(text, "No") == 0 && length == 25);
    help = open_sample();
    CHECK(strcmp(kwndx_last_error(help), "no error") == 0);
    CHECK_CODE(kwndx_lookup(help, "NONE", 4, &entry), KWNDX_ERROR_NOT_FOUND);
    CHECK(strcmp(kwndx_last_error(help), "no entry has this keyword") == 0);
    kwndx_close(help);
    write_text(path("HELP.NDX"), "Number Entries...\0x");
    CHECK_CODE(kwndx_open(path("HELP.MSG"), NULL, &help, &problem), KWNDX_ERROR_MALFORMED);
    CHECK_CODE(kwndx_problem_text(&problem, text, sizeof text, NULL), KWNDX_OK);
    CHECK(strncmp(text, "byte 17: ", 9) == 0);
    /* After an open that fails, with or without a record: the file's name
     * and the words of kwndx(3). */
    snprintf(text, sizeof text, "%s: the index is not as kwndx writes one", path("HELP.NDX"));
    CHECK(strcmp(kwndx_last_error(NULL), text) == 0);
    CHECK_CODE(kwndx_open(path("HELP.MSG"), NULL, &help, NULL), KWNDX_ERROR_MALFORMED);
    CHECK(strcmp(kwndx_last_error(NULL), text) == 0);
}

/* The builder's steps, as "K ENTRY KEYWORD POSITION" and "W" lines. */
static int note_step(const kwndx_build_step* step, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    if (step->kind == KWNDX_STEP_KEYWORD) {
        snprintf(notes + used, 1024 - used, "K %d %s %lld\n", step->entry, step->keyword, (long long)step->position);
    } else {
        snprintf(notes + used, 1024 - used, "W\n");
    }
    return 0;
}

static int stop_at_second(const kwndx_build_step* step, void* context) {
    (void)context;
    return step->kind == KWNDX_STEP_KEYWORD && step->entry == 1;
}

static void test_build_steps(void) {
    char notes[1024] = "";
    kwndx_build_options options;
    kwndx_build_report report;
    kwndx_problem problem;
    char* before;
    char* after;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.progress = note_step;
    options.context = notes;
    memset(&report, 0, sizeof report);
    report.size = sizeof report;
    write_text(path("B.MSG"), SAMPLE);
    CHECK_CODE(kwndx_build_with(path("B.MSG"), NULL, &options, &report, NULL), KWNDX_OK);
    CHECK(strcmp(notes, "K 0 INTRO 45\nK 1 FILES 117\nK 2 EXIT 155\nW\n") == 0);
    CHECK(report.count == 3 && report.stage == KWNDX_STAGE_NONE && report.left_out == 0);
    /* Stopped: the old index stays byte for byte. */
    before = read_file(path("B.NDX"), NULL);
    write_text(path("B.MSG"), "@@OTHER\r\ntext\r\n@@MORE\r\n");
    options.progress = stop_at_second;
    CHECK_CODE(kwndx_build_with(path("B.MSG"), NULL, &options, &report, NULL), KWNDX_ERROR_STOPPED);
    after = read_file(path("B.NDX"), NULL);
    CHECK(strcmp(before, after) == 0);
    free(before);
    free(after);
    /* Past the limit: the first keyword left out. */
    {
        char* many = malloc(201 * 16);
        int i;
        many[0] = '\0';
        for (i = 0; i < 201; ++i) sprintf(many + strlen(many), "@@K%d\r\n", i);
        write_text(path("B.MSG"), many);
        free(many);
        CHECK_CODE(kwndx_build_with(path("B.MSG"), NULL, NULL, &report, NULL), KWNDX_OK);
        CHECK(report.count == 200 && report.left_out == 1 && strcmp(report.left_out_keyword, "K200") == 0);
    }
    /* The message file missing, and the index not to be made either. */
    CHECK_CODE(kwndx_build_with(path("NONE.MSG"), path("no/such/folder/X.NDX"), NULL, &report, &problem),
               KWNDX_ERROR_SYSTEM);
    CHECK(report.stage == KWNDX_STAGE_OPEN_MESSAGE && problem.file == KWNDX_FILE_MESSAGE);
    CHECK(report.index_problem.code == KWNDX_ERROR_SYSTEM && report.index_problem.system_error == ENOENT);
    CHECK_CODE(kwndx_build_with(path("NONE.MSG"), path("X.NDX"), NULL, &report, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(report.index_problem.code == KWNDX_OK && access(path("X.NDX"), F_OK) != 0);
    /* The index a folder where a file is meant. */
    CHECK(mkdir(path("D.NDX"), 0755) == 0);
    CHECK_CODE(kwndx_build_with(path("B.MSG"), path("D.NDX"), NULL, &report, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(report.stage == KWNDX_STAGE_CREATE_INDEX && problem.system_error == EISDIR);
    /* /dev/full takes no byte. */
    CHECK(symlink("/dev/full", path("F.NDX")) == 0);
    CHECK_CODE(kwndx_build_with(path("B.MSG"), path("F.NDX"), NULL, &report, &problem), KWNDX_ERROR_SYSTEM);
    CHECK(report.stage == KWNDX_STAGE_WRITE_INDEX && problem.system_error == ENOSPC);
}

/* The differences, as "KIND INDEX NOW KEYWORD OLD NEW LINE:COLUMN" lines. */
static int note_difference(const kwndx_difference* d, void* context) {
    char* notes = context;
    size_t used = strlen(notes);
    snprintf(notes + used, 1024 - used, "%d %d %d %s %lld %lld %lld:%lld\n", d->kind, d->index_entry, d->now_entry,
             d->keyword, (long long)d->index_position, (long long)d->now_position, (long long)d->line,
             (long long)d->column);
    return 0;
}

static int stop_at_difference(const kwndx_difference* d, void* context) {
    (void)d;
    strcat((char*)context, "stop\n");
    return 1;
}

static void test_differences(void) {
    char notes[1024] = "";
    kwndx_check_options options;
    kwndx_verdict verdict;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.difference = note_difference;
    options.context = notes;
    write_text(path("D.MSG"), "@@ONE\none\n@@TWO\ntwo\n@@THREE\nthree\n");
    CHECK_CODE(kwndx_build(path("D.MSG"), NULL, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_check_with(path("D.MSG"), NULL, &options, &verdict, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_UP_TO_DATE && notes[0] == '\0');
    /* TWO removed, FOUR added at the top, and so every other one moved. */
    write_text(path("D.MSG"), "@@FOUR\nfour\n@@ONE\none\n@@THREE\nthree\n");
    CHECK_CODE(kwndx_check_with(path("D.MSG"), NULL, &options, &verdict, NULL), KWNDX_OK);
    CHECK(verdict.state == KWNDX_STALE && verdict.difference == 0);
    CHECK(strcmp(notes, "3 -1 0 FOUR -1 7 1:1\n"
                        "1 0 1 ONE 6 18 3:1\n"
                        "2 1 -1 TWO 16 -1 0:0\n"
                        "1 2 2 THREE 28 30 5:1\n") == 0);
    /* A callback that asks to stop at the first: the call stops there. */
    notes[0] = '\0';
    options.difference = stop_at_difference;
    CHECK_CODE(kwndx_check_with(path("D.MSG"), NULL, &options, &verdict, NULL), KWNDX_ERROR_STOPPED);
    CHECK(strcmp(notes, "stop\n") == 0);
}

/* A record larger than this library knows, as a later header makes it:
 * the bytes past what the library knows stay as the caller set them. */
struct later_match {
    kwndx_match known;
    char later[16];
};

static void test_sizes(void) {
    kwndx_help* help = open_sample();
    struct later_match later;
    kwndx_match match;
    kwndx_open_options small;
    kwndx_build_report report;
    memset(&later, 0x5A, sizeof later);
    later.known.size = sizeof later;
    later.known.candidates = NULL;
    later.known.room = 0;
    CHECK_CODE(kwndx_find(help, "files", 5, &later.known), KWNDX_OK);
    CHECK(later.known.entry == 1 && later.known.size == sizeof later);
    CHECK(later.later[0] == 0x5A && later.later[15] == 0x5A);
    /* A record of an earlier header, holding only its size and the
     * entry: the library writes no further. */
    memset(&match, 0x5A, sizeof match);
    match.size = offsetof(kwndx_match, how);
    CHECK_CODE(kwndx_find(help, "EXIT", 4, &match), KWNDX_OK);
    CHECK(match.entry == 2 && match.how == 0x5A5A5A5A);
    match.size = 1;
    CHECK_CODE(kwndx_find(help, "EXIT", 4, &match), KWNDX_ERROR_ARGUMENT);
    kwndx_close(help);
    /* Options that end before their flags: none set. */
    memset(&small, 0x5A, sizeof small);
    small.size = sizeof(size_t);
    CHECK_CODE(kwndx_open_with(path("HELP.MSG"), NULL, &small, &help, NULL), KWNDX_OK);
    kwndx_close(help);
    memset(&report, 0x5A, sizeof report);
    report.size = offsetof(kwndx_build_report, stage);
    CHECK_CODE(kwndx_build_with(path("HELP.MSG"), NULL, NULL, &report, NULL), KWNDX_OK);
    CHECK(report.count == 3 && report.stage == 0x5A5A5A5A);
}

static const struct api_case TESTS[] = {
    {"Find", test_find},
    {"Search", test_search},
    {"ScanOpen", test_scan_open},
    {"OpenFd", test_open_fd},
    {"OpenMemory", test_open_memory},
    {"Charset", test_charset},
    {"LastError", test_last_error},
    {"BuildSteps", test_build_steps},
    {"Sizes", test_sizes},
    {"Differences", test_differences},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
