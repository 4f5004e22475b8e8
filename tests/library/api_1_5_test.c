/* What 1.5 brought, from C: the scan of kwndx_inspect() over bytes in
 * memory, as an editor holds a message file before it is saved: the same
 * warnings, with their kinds, and the same entries as for the file. */
#define _DEFAULT_SOURCE /* mkdtemp, mmap's MAP_ANONYMOUS */
#include <sys/mman.h>

#include "api_harness.h"

struct seen {
    char lines[8192];
    int entries;
};

static void note_warned_kind(const kwndx_warned* warned, struct seen* seen) {
    size_t used = strlen(seen->lines);
    snprintf(seen->lines + used, sizeof seen->lines - used, "%lld:%lld %s|", (long long)warned->line,
             (long long)warned->column, warned->kind);
}

static int keep_warned(const kwndx_warned* warned, void* context) {
    note_warned_kind(warned, context);
    return 0;
}

static void keep_scanned(int entry, const kwndx_scanned* scanned, void* context) {
    struct seen* seen = context;
    size_t used = strlen(seen->lines);
    snprintf(seen->lines + used, sizeof seen->lines - used, "%d=%s@%lld|", entry, scanned->keyword,
             (long long)scanned->position);
    seen->entries += 1;
}

static int no_difference(const kwndx_difference* difference, void* context) {
    (void)difference;
    (void)context;
    CHECK(0);
    return 0;
}

/* In memory as on disk: the warnings, their kinds and places, the entries;
 * an empty text has none; a null text with a length is refused. */
static void test_as_on_disk(void) {
    static const char TEXT[] = "@@A\r\nx\r\n@@A\r\ny\r\n@@B \r\nz\r\n";
    kwndx_check_options options;
    struct seen from_memory;
    struct seen from_file;
    long long warnings = -1;
    kwndx_verdict verdict;
    memset(&options, 0, sizeof options);
    memset(&from_memory, 0, sizeof from_memory);
    memset(&from_file, 0, sizeof from_file);
    options.size = sizeof options;
    options.warned = keep_warned;
    options.scanned = keep_scanned;
    options.difference = no_difference;
    options.context = &from_memory;
    CHECK_CODE(kwndx_inspect_memory(TEXT, strlen(TEXT), &options, &warnings), KWNDX_OK);
    CHECK(warnings >= 2 && from_memory.entries == 3);
    CHECK(strstr(from_memory.lines, "3:1 duplicate-keyword|") != NULL);
    write_text(path("M.MSG"), TEXT);
    options.context = &from_file;
    CHECK_CODE(kwndx_check_with(path("M.MSG"), NULL, &options, &verdict, NULL), KWNDX_OK);
    CHECK(strcmp(from_memory.lines, from_file.lines) == 0);
    CHECK(verdict.warnings == warnings);
    memset(&from_memory, 0, sizeof from_memory);
    options.context = &from_memory;
    CHECK_CODE(kwndx_inspect_memory("", 0, &options, &warnings), KWNDX_OK);
    CHECK(warnings == 0 && from_memory.entries == 0);
    CHECK_CODE(kwndx_inspect_memory(NULL, 0, NULL, NULL), KWNDX_OK);
    CHECK_CODE(kwndx_inspect_memory(NULL, 1, NULL, NULL), KWNDX_ERROR_ARGUMENT);
}

/* Texts longer than any window the scan reads in, in memory that cannot be
 * written (a buffer an editor maps from its file): the same warnings and
 * entries as kwndx-check finds in the file, across the seams between
 * windows, in lines of 255 bytes and 256, in a line of no LF longer than
 * a piece, with CR alone ending lines, and with a DOS end-of-file byte. */
static void test_large_and_read_only(void) {
    static const struct {
        const char* name;
        const char* line; /* repeated */
        size_t times;
        const char* tail;
    } cases[] = {{"many topics", "@@K\r\nsome text of the topic\r\n", 20000, ""},
                 {"long lines", "@@LONG\r\n", 1, NULL},
                 {"CR alone", "@@CR\rtext\r", 30000, "\x1a"},
                 {"no line end", "x", 300000, "@@LATE\r\n"}};
    size_t c;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        size_t unit = strlen(cases[c].line);
        size_t length = 0, i;
        char* text = NULL;
        unsigned char* mapped;
        kwndx_check_options options;
        kwndx_verdict verdict;
        long long warnings = -1;
        static struct seen from_memory, from_file;
        if (cases[c].tail == NULL) {
            /* Lines of 254 to 257 bytes, over and over, a marker in some. */
            text = malloc(2000000);
            for (i = 0; length < 1900000; ++i) {
                size_t n = 252 + i % 4, k;
                memcpy(text + length, i % 97 == 0 ? "@@Q" : "abc", 3);
                for (k = 3; k < n; ++k) text[length + k] = (char)('a' + k % 26);
                memcpy(text + length + n, "\r\n", 2);
                length += n + 2;
            }
        } else {
            size_t tail = strlen(cases[c].tail);
            text = malloc(unit * cases[c].times + tail + 1);
            for (i = 0; i < cases[c].times; ++i) memcpy(text + i * unit, cases[c].line, unit);
            length = unit * cases[c].times;
            memcpy(text + length, cases[c].tail, tail);
            length += tail;
        }
        mapped = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        CHECK(mapped != MAP_FAILED);
        memcpy(mapped, text, length);
        CHECK(mprotect(mapped, length, PROT_READ) == 0);
        memset(&options, 0, sizeof options);
        memset(&from_memory, 0, sizeof from_memory);
        memset(&from_file, 0, sizeof from_file);
        options.size = sizeof options;
        options.warned = keep_warned;
        options.scanned = keep_scanned;
        options.context = &from_memory;
        CHECK_CODE(kwndx_inspect_memory(mapped, length, &options, &warnings), KWNDX_OK);
        write_file(path("M.MSG"), text, length);
        options.context = &from_file;
        CHECK_CODE(kwndx_check_with(path("M.MSG"), NULL, &options, &verdict, NULL), KWNDX_OK);
        CHECK(from_memory.entries == from_file.entries && from_memory.entries > 0);
        CHECK(strcmp(from_memory.lines, from_file.lines) == 0);
        CHECK(verdict.warnings == warnings);
        if (strcmp(from_memory.lines, from_file.lines) != 0) fprintf(stderr, "%s: not as on disk\n", cases[c].name);
        munmap(mapped, length);
        free(text);
    }
}

static const struct api_case TESTS[] = {
    {"AsOnDisk", test_as_on_disk},
    {"LargeAndReadOnly", test_large_and_read_only},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
