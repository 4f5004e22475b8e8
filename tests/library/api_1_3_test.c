/* What 1.3 brought, from C: a line too long to hand on whole is handed on
 * cut around its first match, with where the part begins and which ends
 * were cut. */
#define _GNU_SOURCE /* memmem */
#include "api_harness.h"

struct seen {
    int lines;
    kwndx_search_match last[4];
    char text[4][64]; /* the part's first bytes, and around the match */
    int has_word[4];
    char first[4], final[4]; /* the part's first and last bytes */
};

static int note_match(const kwndx_search_match* match, void* context) {
    struct seen* seen = context;
    if (seen->lines < 4) {
        seen->last[seen->lines] = *match;
        snprintf(seen->text[seen->lines], sizeof seen->text[0], "%.*s",
                 (int)(match->text_length < 8 ? match->text_length : 8), match->text);
        seen->has_word[seen->lines] = memmem(match->text, match->text_length, "needle", 6) != NULL;
        seen->first[seen->lines] = match->text_length > 0 ? match->text[0] : 0;
        seen->final[seen->lines] = match->text_length > 0 ? match->text[match->text_length - 1] : 0;
    }
    ++seen->lines;
    return 0;
}

/* (The match's bytes are valid during the call only: what is looked at
 * afterwards is kept here.) Lines of 3 MiB: the word near the start (cut after only), in the middle
 * of two-byte characters one byte off (cut both sides, between
 * characters), and a line of exactly the most handed on whole. */
static void test_long_line(void) {
    enum { MOST = KWNDX_SEARCH_TEXT_MAX, LONG = 3 * KWNDX_SEARCH_TEXT_MAX };
    static char bytes[2 * LONG + MOST + 64];
    size_t used = 0;
    struct seen seen;
    kwndx_help* help = NULL;
    int i;
    memcpy(bytes, "@@T\n", 4);
    used = 4;
    /* Line 2: "needle" then 3 MiB of 'a'. */
    memcpy(bytes + used, "needle", 6);
    memset(bytes + used + 6, 'a', LONG);
    used += 6 + LONG;
    bytes[used++] = '\n';
    /* Line 3: "z", then e-acute over and over, the word in the middle. */
    bytes[used++] = 'z';
    for (i = 0; i < LONG / 4; ++i, used += 2) memcpy(bytes + used, "\xc3\xa9", 2);
    memcpy(bytes + used, "needle", 6);
    used += 6;
    for (i = 0; i < LONG / 4; ++i, used += 2) memcpy(bytes + used, "\xc3\xa9", 2);
    bytes[used++] = '\r';
    bytes[used++] = '\n';
    /* Line 4: the word, then 'b' to exactly the most, with CR LF. */
    memcpy(bytes + used, "needle", 6);
    memset(bytes + used + 6, 'b', MOST - 6);
    used += MOST;
    memcpy(bytes + used, "\r\n", 2);
    used += 2;
    help = open_built("LONG.MSG", bytes, used);
    memset(&seen, 0, sizeof seen);
    CHECK_CODE(kwndx_search(help, "needle", 6, note_match, &seen), KWNDX_OK);
    CHECK(seen.lines == 3);
    /* Cut after only: from the line's start. */
    CHECK(seen.last[0].size == sizeof(kwndx_search_match));
    CHECK(seen.last[0].cut == KWNDX_CUT_AFTER && seen.last[0].text_offset == 4);
    CHECK(seen.last[0].text_length == MOST && seen.has_word[0]);
    /* Cut both sides, between characters: the part begins and ends whole. */
    CHECK(seen.last[1].cut == (KWNDX_CUT_BEFORE | KWNDX_CUT_AFTER) && seen.has_word[1]);
    CHECK(seen.last[1].text_length <= MOST && seen.last[1].text_length >= MOST - 4);
    CHECK(seen.first[1] == '\xc3' && seen.final[1] == '\xa9');
    CHECK(seen.last[1].text_offset > seen.last[1].offset &&
          memcmp(bytes + seen.last[1].text_offset, seen.text[1], 8) == 0);
    /* Exactly the most: whole, its CR LF left off. */
    CHECK(seen.last[2].cut == 0 && seen.last[2].text_length == MOST &&
          seen.last[2].text_offset == seen.last[2].offset && strcmp(seen.text[2], "needlebb") == 0);
    kwndx_close(help);
}

static const struct api_case TESTS[] = {
    {"LongLine", test_long_line},
};

int main(int argc, char** argv) { return run_cases(TESTS, sizeof TESTS / sizeof TESTS[0], argc, argv); }
