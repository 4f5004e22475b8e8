/* One handle, many threads: each looks every keyword up, reads its title
 * and its text (as it stands, converted from CP437 in small pieces, and
 * for a terminal), and must get what one thread alone got. Run under ThreadSanitizer in CI. */
#define _POSIX_C_SOURCE 200809L
#include <ctype.h>
#include <kwndx.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Builds a help of 200 topics in a scratch folder, opens it once and checks that eight threads
   sharing the handle get what a single thread got. main first reads each topic's text alone and
   keeps it as the expected result, so the build, the opening and that reading must come before the
   first pthread_create. From then on the keywords and expected arrays are only read and need no
   lock. Each thread has its own buffers and failure count; main adds the counts up after joining
   and only then closes the handle. */
enum { TOPICS = 200, THREADS = 8, ROUNDS = 20, TEXT_ROOM = 4096 };

static kwndx_help* help;
static char expected_text[TOPICS][TEXT_ROOM];
static size_t expected_length[TOPICS];
static char keywords[TOPICS][KWNDX_MAX_KEYWORD + 1];

/* Topic `entry`'s text, converted, read `piece` bytes at a time. */
static size_t read_text(int entry, size_t piece, char* into) {
    kwndx_text* text = NULL;
    size_t total = 0;
    size_t got = 0;
    if (kwndx_text_open(help, entry, "CP437", KWNDX_TEXT_LF, &text) != KWNDX_OK) return (size_t)-1;
    do {
        if (kwndx_text_read(text, into + total, piece, &got) != KWNDX_OK) {
            total = (size_t)-1;
            break;
        }
        /* Another read starts only if a full piece still fits, so a piece of TEXT_ROOM means a
           single read. */
        total += got;
    } while (got > 0 && total + piece <= TEXT_ROOM);
    kwndx_text_close(text);
    return total;
}

/* Returning 0 lets the search go on to further matches. */
static int count_match(const kwndx_search_match* match, void* context) {
    (void)match;
    ++*(int*)context;
    return 0;
}

static void* look_up_and_read(void* argument) {
    long failures = 0;
    long seed = (long)(size_t)argument;
    char text[TEXT_ROOM];
    char title[KWNDX_MAX_TITLE + 1];
    int round;
    for (round = 0; round < ROUNDS; ++round) {
        int i;
        for (i = 0; i < TOPICS; ++i) {
            /* 7 shares no factor with 200, so a round visits each topic once; thread 1 starts
               round 0 at topic 13, then takes 20. */
            int topic = (int)((i * 7 + seed * 13 + round) % TOPICS);
            int entry = -1;
            int64_t start = 0;
            int64_t end = 0;
            if (kwndx_lookup(help, keywords[topic], strlen(keywords[topic]), &entry) != KWNDX_OK || entry != topic)
                ++failures;
            if (kwndx_title(help, entry, title, sizeof title, NULL) != KWNDX_OK || strncmp(title, "Title ", 6) != 0)
                ++failures;
            if (kwndx_topic_range(help, entry, &start, &end) != KWNDX_OK || end <= start) ++failures;
            /* The loose lookup, in lower case, and the search on the same handle. */
            {
                char lower[16];
                size_t k;
                kwndx_match match;
                int matches = 0;
                for (k = 0; keywords[topic][k] != '\0' && k + 1 < sizeof lower; ++k)
                    lower[k] = (char)tolower((unsigned char)keywords[topic][k]);
                lower[k] = '\0';
                memset(&match, 0, sizeof match);
                match.size = sizeof match;
                if (kwndx_find(help, lower, k, &match) != KWNDX_OK || match.entry != topic) ++failures;
                /* At least one match, not exactly one: TOPIC1 also begins TOPIC10. */
                if (round == 0 &&
                    (kwndx_search(help, keywords[topic], k, count_match, &matches) != KWNDX_OK || matches < 1))
                    ++failures;
            }
            /* Text for a terminal: the first of these, on any thread, asks
             * once whether the terminal takes raw C1 controls. */
            if (round == 0) {
                kwndx_text* shown = NULL;
                if (kwndx_text_open(help, entry, NULL, KWNDX_TEXT_TERMINAL, &shown) != KWNDX_OK) ++failures;
                kwndx_text_close(shown);
            }
            /* Pieces run from 1 to 64 bytes: topic 63 in round 1 reads one at a time. A failed
               read gives (size_t)-1, which main ruled out as an expected length, so memcmp is not
               reached. */
            if (read_text(entry, (size_t)(1 + (topic + round) % 64), text) != expected_length[topic] ||
                memcmp(text, expected_text[topic], expected_length[topic]) != 0)
                ++failures;
        }
    }
    /* The count itself travels in the pointer, so there is nothing to free. */
    return (void*)failures;
}

/* Exits with 2 when setup or cleanup fails, 1 when a thread saw a wrong answer, else 0. */
int main(void) {
    char folder[] = "/tmp/kwndx-threads-XXXXXX";
    char message[128];
    FILE* f;
    pthread_t threads[THREADS];
    long failures = 0;
    int i;
    if (mkdtemp(folder) == NULL) return 2;
    snprintf(message, sizeof message, "%s/MANY.MSG", folder);
    f = fopen(message, "wb");
    if (f == NULL) return 2;
    for (i = 0; i < TOPICS; ++i) {
        snprintf(keywords[i], sizeof keywords[i], "TOPIC%d", i);
        fprintf(f, "@@%s\r\n'Title %d\r\ncaf\x82 number %d\r\n%.*s\r\n", keywords[i], i, i, i * 7, "");
        /* The width pads but never cuts: topic 0 asks for 1 column and still gets "text", topic
           199 gets 200. */
        fprintf(f, "%*s\r\n", 1 + i % 300, "text");
    }
    /* fclose comes first so that buffered bytes reach the file before the build reads it. */
    if (fclose(f) != 0 || kwndx_build(message, NULL, NULL, NULL) != KWNDX_OK ||
        kwndx_open(message, NULL, &help, NULL) != KWNDX_OK)
        return 2;
    for (i = 0; i < TOPICS; ++i) {
        expected_length[i] = read_text(i, TEXT_ROOM, expected_text[i]);
        /* strstr finds a terminator because the static array starts zeroed and the texts are far
           shorter than TEXT_ROOM. Byte 82h in CP437 is é, C3 A9 in UTF-8, so this proves the
           conversion took place. */
        if (expected_length[i] == (size_t)-1 || strstr(expected_text[i], "caf\xc3\xa9") == NULL) return 2;
    }
    for (i = 0; i < THREADS; ++i)
        if (pthread_create(&threads[i], NULL, look_up_and_read, (void*)(size_t)i) != 0) return 2;
    for (i = 0; i < THREADS; ++i) {
        void* result = NULL;
        pthread_join(threads[i], &result);
        failures += (long)result;
    }
    kwndx_close(help);
    snprintf(message, sizeof message, "rm -rf '%s'", folder);
    if (system(message) != 0) return 2;
    if (failures > 0) fprintf(stderr, "%ld failures across %d threads\n", failures, THREADS);
    return failures == 0 ? 0 : 1;
}
