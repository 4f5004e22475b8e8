/* What 1.5 brought, from C: the scan of kwndx_inspect() over bytes in
 * memory, as an editor holds a message file before it is saved: the same
 * warnings, with their kinds, and the same entries as for the file. */
#define _DEFAULT_SOURCE /* mkdtemp */
#include "api_harness.h"

struct seen {
    char lines[512];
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

static const struct api_case TESTS[] = {
    {"AsOnDisk", test_as_on_disk},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
