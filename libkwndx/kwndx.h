/*
 * libkwndx: reading and writing the keyword index of a help message file.
 *
 * A message file is text in which a line holding the marker "@@" and a
 * keyword opens a topic; its index, written by kwndx, gives each keyword
 * and the byte offset where its text begins. This library opens a help
 * file (the two files together), lists its entries, looks keywords up,
 * reads a topic's text, judges whether the index is up to date, and writes
 * the index as kwndx does.
 *
 * Every function returns a kwndx_code: KWNDX_OK, or why it failed. Where a
 * system call failed (KWNDX_ERROR_SYSTEM), errno is kept as it set it.
 * Lengths are explicit; no text handed in needs a NUL. A handle may be
 * used by many threads at once for everything but kwndx_close(); the
 * library keeps no state outside its handles.
 */
#ifndef KWNDX_H
#define KWNDX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && defined(KWNDX_BUILDING_LIBRARY)
#define KWNDX_API __attribute__((visibility("default")))
#else
#define KWNDX_API
#endif

/* The version of this header; kwndx_version() tells the library's. */
#define KWNDX_VERSION_MAJOR 1
#define KWNDX_VERSION_MINOR 7
#define KWNDX_VERSION_PATCH 0
#define KWNDX_VERSION_STRING "1.7.0"
#define KWNDX_VERSION_NUMBER (KWNDX_VERSION_MAJOR * 10000 + KWNDX_VERSION_MINOR * 100 + KWNDX_VERSION_PATCH)

/* The format's limits: entries in an index, bytes of a keyword, bytes of a
 * title line's text (a piece less its apostrophe). */
#define KWNDX_MAX_ENTRIES 200
#define KWNDX_MAX_KEYWORD 10
#define KWNDX_MAX_TITLE 254

typedef enum kwndx_code {
    KWNDX_OK = 0,
    KWNDX_ERROR_SYSTEM = 1,      /* a system call failed: errno says why */
    KWNDX_ERROR_NO_INDEX = 2,    /* the index file does not exist */
    KWNDX_ERROR_NOT_REGULAR = 3, /* a file to read is not a regular file */
    KWNDX_ERROR_SAME_FILE = 4,   /* the message file and the index are one file */
    KWNDX_ERROR_MALFORMED = 5,   /* the index is not as kwndx writes one */
    KWNDX_ERROR_NOT_FOUND = 6,   /* no entry has the keyword */
    KWNDX_ERROR_STALE = 7,       /* the index is out of date with the message file */
    KWNDX_ERROR_CHARSET = 8,     /* the character set is not known here */
    KWNDX_ERROR_ARGUMENT = 9,    /* a null pointer, an entry out of range, an unknown flag */
    KWNDX_ERROR_NO_MEMORY = 10,  /* memory ran out */
    KWNDX_ERROR_LOCKED = 11,     /* another program has held the index's lock for 5 seconds */
    KWNDX_ERROR_STOPPED = 12,    /* since 1.1: a callback asked to stop */
    KWNDX_ERROR_AMBIGUOUS = 13   /* since 1.1: several keywords answer a loose lookup */
} kwndx_code;

/* The two files of a help file. */
enum { KWNDX_FILE_NONE = 0, KWNDX_FILE_MESSAGE = 1, KWNDX_FILE_INDEX = 2 };

/* What went wrong, for a caller that wants more than the code. */
typedef struct kwndx_problem {
    int code;         /* a kwndx_code */
    int system_error; /* errno, for KWNDX_ERROR_SYSTEM; else 0 */
    int file;         /* which file it is about: KWNDX_FILE_* */
    /* For KWNDX_ERROR_SAME_FILE: 1 when that one file begins as an index
     * does (the index was named where the message file was meant). */
    int begins_as_index;
    /* For KWNDX_ERROR_MALFORMED: where the first deviation is in the index,
     * as a byte offset and as a line (counted by LF bytes) and a column
     * (in bytes) from 1, and what was expected there. */
    int64_t offset;
    int64_t line;
    int64_t column;
    char expected[96];
} kwndx_problem;

/* The words for a code, as a sentence without a full stop:
 * KWNDX_ERROR_STALE gives "the index is out of date with the message
 * file". Never null. */
KWNDX_API const char* kwndx_error_text(int code);

/* The library's version as text ("1.0.0"), and as KWNDX_VERSION_NUMBER. */
KWNDX_API const char* kwndx_version(void);
KWNDX_API int kwndx_version_number(void);

/* The index file's name as kwndx names it: with `index_given` null, the
 * message file's name cut at the first '.' of its last component, with
 * ".NDX"; else `index_given`, with ".NDX" where its last component has no
 * '.'. Writes at most `size` bytes with the NUL; `length` (may be null)
 * gets the name's length. KWNDX_ERROR_ARGUMENT when it does not fit. The
 * message file's own name is derived the same way: a last component
 * without '.' gets ".MSG". */
KWNDX_API int kwndx_index_name(const char* message_file, const char* index_given, char* name, size_t size,
                               size_t* length);
KWNDX_API int kwndx_message_name(const char* name_given, char* name, size_t size, size_t* length);

/* ---- A help file ----------------------------------------------------- */

typedef struct kwndx_help kwndx_help;

/* Opens a help file: the message file as named (no extension added), and
 * its index, `index_file` as named, or with null the name that
 * kwndx_index_name() derives. The index is read whole, under a shared
 * lock that waits while kwndx writes it, and must be well formed. A lock
 * that another program holds for 5 seconds gives KWNDX_ERROR_LOCKED. A
 * missing index gives KWNDX_ERROR_NO_INDEX; both names leading to one
 * file KWNDX_ERROR_SAME_FILE. `problem` may be null. */
KWNDX_API int kwndx_open(const char* message_file, const char* index_file, kwndx_help** help, kwndx_problem* problem);

/* Called once, from kwndx_open_waiting(), when the wait for a run of kwndx
 * that is writing the index has passed a second. */
typedef void (*kwndx_wait_fn)(void* context);

/* kwndx_open(), telling `waiting` (may be null) of a long wait. */
KWNDX_API int kwndx_open_waiting(const char* message_file, const char* index_file, kwndx_wait_fn waiting, void* context,
                                 kwndx_help** help, kwndx_problem* problem);

/* A handle on a message file alone, for kwndx_walk(): it has no index, and
 * so no entries. */
KWNDX_API int kwndx_open_message(const char* message_file, kwndx_help** help, kwndx_problem* problem);

/* Gives the caller's handle up; null is ignored. No other call on the
 * handle may run meanwhile or follow. The files close, and the handle is
 * freed, when the last text opened from it is closed as well: a text may
 * be read to its end, and must still be closed, after kwndx_close() of
 * its handle. */
KWNDX_API void kwndx_close(kwndx_help* help);

/* The number of entries in the index, 0 to KWNDX_MAX_ENTRIES. */
KWNDX_API int kwndx_count(const kwndx_help* help);

typedef struct kwndx_entry {
    const char* keyword;   /* its bytes, NUL-terminated, held by the handle */
    size_t keyword_length; /* 0 to KWNDX_MAX_KEYWORD */
    int64_t position;      /* where its text begins in the message file */
} kwndx_entry;

/* Entry number `entry`, from 0, in the index's order. */
KWNDX_API int kwndx_get_entry(const kwndx_help* help, int entry, kwndx_entry* out);

/* The entry's title: the text of the apostrophe line right after its
 * keyword line, without the apostrophe and the line end; empty where there
 * is none, in UTF-8 where the handle has a character set. Writes at most
 * `size` bytes with a NUL (KWNDX_MAX_TITLE + 1 is always enough without a
 * set, 4 * KWNDX_MAX_TITLE + 1 with one); `length` (may be null) gets the
 * title's length.
 * KWNDX_ERROR_STALE when the entry's position does not follow its own
 * keyword line in the message file as it is now, or the file ends before
 * the index's furthest position (it was cut short). */
KWNDX_API int kwndx_title(kwndx_help* help, int entry, char* title, size_t size, size_t* length);

/* An entry as a list shows it: with its title, and whether it is in place
 * (0 for an entry of an index that is out of date, whose title is then
 * empty). */
typedef struct kwndx_listed {
    kwndx_entry entry;
    const char* title; /* NUL-terminated, valid during the call */
    size_t title_length;
    int64_t title_start; /* where its title line begins, -1 for none */
    int in_place;
} kwndx_listed;

/* Receives entry number `entry`; returns 0 to go on, anything else to
 * stop the listing, which then returns KWNDX_ERROR_STOPPED. (A program
 * built against 1.0 gets 1.0's kwndx_list(), which returns the
 * callback's own nonzero.) */
typedef int (*kwndx_list_fn)(int entry, const kwndx_listed* listed, void* context);

/* Hands every entry to `each`, in the index's order, with its title: from
 * the bytes just before each position where lines are short, else from
 * one pass over the message file. A stale entry does not stop it. */
KWNDX_API int kwndx_list(kwndx_help* help, kwndx_list_fn each, void* context);

/* Finds the entry for `keyword` (`length` bytes) as a help viewer does:
 * the first whose keyword is those bytes; else, where they are longer
 * than a keyword can be, the first 10-byte keyword they begin with (the
 * scan cut it there). Finding an entry is memory work: since 1.1 it is
 * not checked here, but by each call that reads the message file's bytes
 * for it (kwndx_title(), kwndx_topic_range(), kwndx_text_open()), which
 * gives KWNDX_ERROR_STALE for an entry whose position no longer follows
 * its own keyword line, never the wrong text. Where no entry answers, the
 * message file is searched once for a keyword line that would:
 * KWNDX_ERROR_STALE with `entry` -1 when it has one (a topic added since
 * the index was written), else KWNDX_ERROR_NOT_FOUND. */
KWNDX_API int kwndx_lookup(kwndx_help* help, const char* keyword, size_t length, int* entry);

/* The topic's text in the message file: the bytes [start, end) from the
 * entry's position up to the next keyword line, or the end of the file
 * (less a DOS end-of-file byte, 1Ah, that is its last). Checks the entry
 * as kwndx_lookup() does. */
KWNDX_API int kwndx_topic_range(kwndx_help* help, int entry, int64_t* start, int64_t* end);

/* ---- A topic's text, read in pieces ------------------------------------ */

typedef struct kwndx_text kwndx_text;

/* What kwndx_text_open() does with the bytes, besides passing them. */
#define KWNDX_TEXT_LF 1u          /* CR LF shows as LF */
#define KWNDX_TEXT_TERMINAL 2u    /* the terminal filter: controls and invalid UTF-8 show as '?' */
#define KWNDX_TEXT_UNCONVERTED 4u /* since 1.2: in the file's own set, whatever the handle's */
#define KWNDX_TEXT_AS_INDEXED 8u  /* since 1.4: an entry out of date is read all the same (see below) */
#define KWNDX_TEXT_OPEN_END 16u   /* since 1.6: the topic's end is found as the text is read (see below) */

/* Starts reading the text of `entry` (checked as kwndx_lookup() does).
 * With `charset` given (a name iconv knows, "CP437"), the bytes are
 * converted to UTF-8 as they are read; with null they pass as they are.
 * KWNDX_TEXT_TERMINAL makes text safe to print to a terminal that takes
 * UTF-8. KWNDX_ERROR_CHARSET for a set not known here. With
 * KWNDX_TEXT_AS_INDEXED the entry is not checked: its text is read from its
 * position up to the next keyword line, as a viewer that trusts the index
 * reads it, whether or not the position still follows its keyword line. It
 * is for a program that shows a stale index's topic all the same and says
 * that the index is out of date. */
KWNDX_API int kwndx_text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text);

/* Reads up to `size` bytes of the text into `buffer`; `got` says how many,
 * 0 at the end. Any sizes give the same bytes in all. A text is used by
 * one thread at a time; many texts of one handle may be read at once. */
KWNDX_API int kwndx_text_read(kwndx_text* text, void* buffer, size_t size, size_t* got);

/* Frees the reading, and a handle closed before it whose last text it
 * was; null is ignored. */
KWNDX_API void kwndx_text_close(kwndx_text* text);

/* ---- The message file's keyword lines ------------------------------ */

/* A keyword line as kwndx's scan finds it. */
typedef struct kwndx_keyword_line {
    int64_t start;    /* where its piece begins */
    int64_t finish;   /* where its piece ends */
    int64_t position; /* the position kwndx gives its keyword */
    const char* keyword;
    size_t keyword_length;
    int64_t title_start; /* the title line its position passes over, -1 for none */
    const char* title;   /* ... its text, without the apostrophe and the line end; never null */
    size_t title_length;
} kwndx_keyword_line;

/* Receives each keyword line; returns 0 to go on, nonzero to end the walk,
 * which then returns KWNDX_ERROR_STOPPED. (A program built against 1.0
 * gets 1.0's kwndx_walk(), whose line callback goes on with nonzero and
 * ends the walk, with KWNDX_OK, with 0.) */
typedef int (*kwndx_line_fn)(const kwndx_keyword_line* line, void* context);
/* Receives the walk's bytes, in order. */
typedef void (*kwndx_bytes_fn)(const void* bytes, size_t length, void* context);

/* Walks the message file from `from` (0, or a position the index gives;
 * past the largest offset a file can have, KWNDX_ERROR_ARGUMENT)
 * as kwndx's scan does, but without its limit of 200 and whatever the
 * index says: each keyword line goes to `lines` (may be null), and, with
 * `text` not null, every byte before it first, so that a walk that ends at
 * its first line hands `text` a topic's text as a viewer reads it (less a
 * last byte 1Ah). `window` is the size of the window it reads in, at
 * least 1024; 0 for its own choice. */
KWNDX_API int kwndx_walk(kwndx_help* help, int64_t from, kwndx_line_fn lines, kwndx_bytes_fn text, void* context,
                         size_t window);

/* ---- kwndx-check's verdict ------------------------------------------- */

typedef enum kwndx_state {
    KWNDX_UP_TO_DATE = 0, /* the index is what kwndx would write now */
    KWNDX_STALE = 1,      /* it is well formed, but differs */
    KWNDX_MALFORMED = 2,  /* it is not as kwndx writes one */
    KWNDX_NO_INDEX = 3    /* there is none */
} kwndx_state;

typedef struct kwndx_verdict {
    int state;         /* a kwndx_state */
    int entries_now;   /* the entries kwndx would write now */
    int entries_index; /* the entries the index holds */
    /* For KWNDX_STALE: the first entry that differs, from 0, as the index
     * holds it and as kwndx would write it (an empty keyword and position
     * -1 where one side has no such entry). */
    int difference;
    char index_keyword[KWNDX_MAX_KEYWORD + 1];
    int64_t index_position;
    char now_keyword[KWNDX_MAX_KEYWORD + 1];
    int64_t now_position;
    long long warnings;    /* the warnings on the message file */
    kwndx_problem problem; /* for KWNDX_MALFORMED, where and what */
} kwndx_verdict;

/* A warning on the message file: something the format does silently. */
typedef struct kwndx_warning {
    int64_t line;        /* counted from 1 by LF bytes */
    int64_t column;      /* counted from 1 in bytes */
    int64_t offset;      /* the byte there, from the start of the file */
    const char* keyword; /* the keyword it is about, or null */
    size_t keyword_length;
    const char* text; /* the words kwndx-check prints, NUL-terminated */
} kwndx_warning;

/* Receives each warning; the record lives during the call. */
typedef void (*kwndx_warning_fn)(const kwndx_warning* warning, void* context);

/* Judges the index of `message_file` (named as for kwndx_open()) as
 * kwndx-check does, handing each warning on the message file to `warn`
 * (may be null). KWNDX_OK whatever the verdict; an error only where a
 * file cannot be read. */
KWNDX_API int kwndx_check(const char* message_file, const char* index_file, kwndx_verdict* verdict,
                          kwndx_warning_fn warn, void* context, kwndx_problem* problem);

/* An entry as kwndx would write it now, with the place of its marker. */
typedef struct kwndx_scanned {
    const char* keyword; /* NUL-terminated, valid during the call */
    size_t keyword_length;
    int64_t position;
    int64_t line;   /* of its marker, counted from 1 by LF bytes */
    int64_t column; /* ... from 1 in bytes */
    int64_t offset; /* ... the marker's byte offset */
} kwndx_scanned;

/* Receives entry number `entry` (from 0) of those kwndx would write. */
typedef void (*kwndx_scanned_fn)(int entry, const kwndx_scanned* scanned, void* context);

/* The scan behind kwndx_check() alone, with no index: each warning on the
 * message file to `warn` as it is found, then each of the entries kwndx
 * would write now to `scanned` (either may be null). `warnings` (may be
 * null) gets their number. */
KWNDX_API int kwndx_inspect(const char* message_file, kwndx_warning_fn warn, kwndx_scanned_fn scanned, void* context,
                            long long* warnings, kwndx_problem* problem);

/* ---- Writing the index ----------------------------------------------- */

/* Writes the index of `message_file` to `index_file` (null: the derived
 * name), byte for byte as kwndx writes it, and nothing on any console.
 * The new index takes the old one's place only when it is whole: after a
 * failure the old one is as it was. `count` (may be null) gets the number
 * of entries, at most KWNDX_MAX_ENTRIES: keyword lines past the 200th are
 * left out, as kwndx leaves them. */
KWNDX_API int kwndx_build(const char* message_file, const char* index_file, int* count, kwndx_problem* problem);

/* ==== Since 1.1 ========================================================
 *
 * Every struct that a 1.1 call reads or writes begins with `size`, which
 * the caller sets to sizeof the struct as its own header declares it: the
 * library reads and writes no byte past it, so that a program built with
 * this header works with a later library that has added fields, and one
 * built with a later header works with this library, which leaves the
 * fields it does not know as the caller set them. A size too small to
 * hold `size` itself gives KWNDX_ERROR_ARGUMENT.
 *
 * Every 1.1 callback returns 0 to go on and nonzero to stop; the call
 * then ends with KWNDX_ERROR_STOPPED, which no failure of the library's
 * own gives; kwndx_list() and kwndx_walk() take this convention too (the
 * versions a program built against 1.0 binds keep 1.0's). No call lets a
 * C++ exception out: a lack of memory is KWNDX_ERROR_NO_MEMORY. */

/* ---- Opening ------------------------------------------------------------ */

/* Where the index is missing, out of date or malformed, scan the message
 * file and serve the entries kwndx would write now from memory, as if the
 * index were up to date; kwndx_scanned_because() tells that it did. Judging
 * the index reads the whole message file once. */
#define KWNDX_OPEN_SCAN 1u

typedef struct kwndx_open_options {
    size_t size;
    unsigned flags;        /* KWNDX_OPEN_* */
    const char* charset;   /* as for kwndx_set_charset(), or null */
    kwndx_wait_fn waiting; /* as for kwndx_open_waiting(), or null */
    void* context;         /* ... handed to it */
} kwndx_open_options;

/* kwndx_open() with options (null: none). KWNDX_ERROR_CHARSET for a
 * charset not known here. */
KWNDX_API int kwndx_open_with(const char* message_file, const char* index_file, const kwndx_open_options* options,
                              kwndx_help** help, kwndx_problem* problem);

/* Opens a help file from descriptors open for reading: the message file's
 * must be a regular file (it is read with pread, from offset 0); the
 * index's may be -1 for none (KWNDX_ERROR_NO_INDEX, unless
 * KWNDX_OPEN_SCAN). The handle takes duplicates: the caller keeps and
 * closes its own. */
KWNDX_API int kwndx_open_fd(int message_fd, int index_fd, const kwndx_open_options* options, kwndx_help** help,
                            kwndx_problem* problem);

/* Opens a help file held in memory: the message file's `message_length`
 * bytes and the index's `index_length` (`index` null for none, as for
 * kwndx_open_fd()). The bytes are copied (into anonymous memory files):
 * the caller may free its own when the call returns. */
KWNDX_API int kwndx_open_memory(const void* message, size_t message_length, const void* index, size_t index_length,
                                const kwndx_open_options* options, kwndx_help** help, kwndx_problem* problem);

/* Why the handle's entries come from a scan of the message file rather
 * than from its index: KWNDX_NO_INDEX, KWNDX_STALE or KWNDX_MALFORMED; 0
 * (KWNDX_UP_TO_DATE) where they come from the index. */
KWNDX_API int kwndx_scanned_because(const kwndx_help* help);

/* The words of the last failure of a call on the handle, as the programs
 * give their reasons, after the name of the file it is about:
 * "HELP.NDX: the index is not as kwndx writes one". "no error" before
 * any. The text is the calling thread's, valid until its next call of
 * kwndx_last_error(); with threads sharing a handle, the last failure is
 * whichever failed last. Never null. */
KWNDX_API const char* kwndx_last_error(const kwndx_help* help);

/* A problem record as the programs' one-line reason (without the
 * program's and the file's names): "No such file or directory", "line 3,
 * column 5: expected a NUL after the keyword". Writes at most `size` bytes
 * with the NUL, cutting the text where it must; `length` (may be null)
 * gets the whole text's length. */
KWNDX_API int kwndx_problem_text(const kwndx_problem* problem, char* text, size_t size, size_t* length);

/* ---- Character sets ------------------------------------------------ */

/* Sets the help file's character set on the handle (a name iconv knows,
 * "CP437"; null or "" for none): topic text then reads as UTF-8 where
 * kwndx_text_open() names no set of its own, titles and
 * kwndx_keyword_text() give UTF-8, and the words given to kwndx_find()
 * and kwndx_search() are taken as UTF-8 and converted to the file's set.
 * Call it before the handle is shared by threads. KWNDX_ERROR_CHARSET for
 * a set not known here (the handle keeps the one it had).
 *
 * Since 1.4 the handle's set is the one set of every text the library gives
 * people: keywords (kwndx_keyword_text()), titles (kwndx_title(),
 * kwndx_list()), the lines kwndx_search() finds and topic text all come in
 * UTF-8 where it has one, and as the file's own bytes where it has none.
 * The file's own bytes stay at hand: kwndx_get_entry()'s keyword,
 * kwndx_title_bytes(), a search match's `file_text`. */
KWNDX_API int kwndx_set_charset(kwndx_help* help, const char* charset);

/* The entry's keyword as people read it: in UTF-8, converted from the
 * handle's character set; the index's own bytes where it has none (before
 * 1.4, with bytes that are not UTF-8 as U+FFFD). Written as for
 * kwndx_title(); 4 * KWNDX_MAX_KEYWORD + 1 bytes are always enough. */
KWNDX_API int kwndx_keyword_text(kwndx_help* help, int entry, char* text, size_t size, size_t* length);

/* Since 1.4: the entry's title as the message file holds it, whatever the
 * handle's character set; otherwise as kwndx_title(). */
KWNDX_API int kwndx_title_bytes(kwndx_help* help, int entry, char* title, size_t size, size_t* length);

/* ---- The loose lookup -------------------------------------------------- */

/* How kwndx_find() matched. */
enum {
    KWNDX_MATCH_EXACT = 0, /* the keyword is the word (or its bytes in the handle's set) */
    KWNDX_MATCH_CUT = 1,   /* the word is longer than a keyword can be, and begins with it */
    KWNDX_MATCH_CASE = 2,  /* the keyword is the word, ignoring ASCII case */
    KWNDX_MATCH_PREFIX = 3 /* the keyword begins with the word, ignoring ASCII case */
};

typedef struct kwndx_match {
    size_t size;
    int entry;       /* the entry found; -1 where none is, or several are */
    int how;         /* KWNDX_MATCH_* */
    int* candidates; /* room for `room` entries (may be null), filled where several match */
    int room;
    int count; /* how many keywords match (duplicates are one), may be more than `room` */
} kwndx_match;

/* Finds the entry for `word` (`length` bytes) as a person means it: as
 * kwndx_lookup() finds it; else the one keyword that is the word ignoring
 * ASCII case; else the one keyword that begins with it so. Where several
 * do, KWNDX_ERROR_AMBIGUOUS, with their first entries in `candidates`, in
 * the index's order. As for kwndx_lookup(), the entry found is checked by
 * the calls that read its bytes, and where none answers the message file
 * is searched for a keyword line of the word (KWNDX_ERROR_STALE with
 * `entry` -1, else KWNDX_ERROR_NOT_FOUND). */
KWNDX_API int kwndx_find(kwndx_help* help, const char* word, size_t length, kwndx_match* match);

/* ---- Search ------------------------------------------------------------- */

/* What a line that kwndx_search() found is. */
enum {
    KWNDX_LINE_PREFACE = 0, /* before the first keyword line */
    KWNDX_LINE_KEYWORD = 1, /* a keyword line */
    KWNDX_LINE_TITLE = 2,   /* the title line of `entry` */
    KWNDX_LINE_TEXT = 3     /* the text of `entry`; -1 for the text of a topic the index lacks */
};

/* The longest text kwndx_search() hands on for one line, and which ends
 * of a longer line it cut (since 1.3). */
enum { KWNDX_SEARCH_TEXT_MAX = 1048576 };
enum { KWNDX_CUT_BEFORE = 1u, KWNDX_CUT_AFTER = 2u };

typedef struct kwndx_search_match {
    size_t size;
    int64_t line;     /* counted from 1 by LF bytes */
    int64_t offset;   /* of the line's first byte */
    int kind;         /* KWNDX_LINE_* */
    int entry;        /* the topic it falls in: the first entry at that position, or -1 */
    const char* text; /* the line's bytes, without its line end (LF, or CR LF), valid during the call */
    size_t text_length;
    /* Since 1.3, where `size` holds them: a line longer than
     * KWNDX_SEARCH_TEXT_MAX bytes is handed on as that many of its bytes
     * around its first match. `text_offset` is where `text` begins in the
     * file (`offset` for a whole line); `cut` holds KWNDX_CUT_BEFORE where
     * bytes of the line come before `text`, KWNDX_CUT_AFTER where they come
     * after it, 0 for a whole line. */
    int64_t text_offset;
    unsigned cut;
    /* Since 1.4, where `size` holds them: `text` is in UTF-8 where the
     * handle has a character set, and these are its bytes as the file
     * holds them (the same as `text` where it has none). */
    const char* file_text;
    size_t file_text_length;
} kwndx_search_match;

typedef int (*kwndx_search_fn)(const kwndx_search_match* match, void* context);

/* Hands every line of the message file that holds `word` (`length`
 * bytes, converted to the handle's set; ASCII letters match either case)
 * to `each`, once each and in the file's order; since 1.4 its text in UTF-8
 * where the handle has a set (a program built against an earlier header
 * gets the file's bytes there, as it did). A line belongs to the
 * topic a viewer shows it in: the nearest position before it, up to the
 * next keyword line. An empty word is in no line. However long a line,
 * the search holds at most KWNDX_SEARCH_TEXT_MAX bytes of it: a longer one
 * is handed on cut around its first match (`text_offset`, `cut`). A file
 * that changes meanwhile gives KWNDX_ERROR_STALE. */
KWNDX_API int kwndx_search(kwndx_help* help, const char* word, size_t length, kwndx_search_fn each, void* context);

/* ---- The verdict, with its differences ------------------------------ */

/* How an entry of the index and one kwndx would write now differ, the two
 * lists aligned by their keywords (their longest common subsequence), so
 * that a difference reads as what a person did to the message file. */
enum {
    KWNDX_DIFFERENCE_MOVED = 1,   /* the same keyword at another position */
    KWNDX_DIFFERENCE_REMOVED = 2, /* in the index, no longer in the message file */
    KWNDX_DIFFERENCE_ADDED = 3    /* in the message file, not in the index */
};

typedef struct kwndx_difference {
    size_t size;
    int kind;            /* KWNDX_DIFFERENCE_* */
    int index_entry;     /* the index's entry, from 0; -1 for one added */
    int now_entry;       /* the entry kwndx would write now; -1 for one removed */
    const char* keyword; /* NUL-terminated, valid during the call */
    size_t keyword_length;
    int64_t index_position; /* -1 for one added */
    int64_t now_position;   /* -1 for one removed */
    /* Where the marker of `now_entry` is: its line and column from 1, and
     * its byte offset; 0 for one removed. */
    int64_t line;
    int64_t column;
    int64_t offset;
} kwndx_difference;

typedef int (*kwndx_difference_fn)(const kwndx_difference* difference, void* context);

/* A warning on the message file, with its kind: a word that names what
 * it warns of ("duplicate-keyword", "cut-keyword", ...; kwndx-check(1)
 * lists them), for a caller that keeps some kinds and ignores others. */
typedef struct kwndx_warned {
    size_t size;
    int64_t line;        /* counted from 1 by LF bytes */
    int64_t column;      /* counted from 1 in bytes */
    int64_t offset;      /* the byte there, from the start of the file */
    const char* keyword; /* the keyword it is about, or null */
    size_t keyword_length;
    const char* text; /* the words kwndx-check prints, NUL-terminated */
    const char* kind; /* NUL-terminated */
} kwndx_warned;

/* Receives each warning with its kind; its return is not looked at:
 * every warning is handed on. */
typedef int (*kwndx_warned_fn)(const kwndx_warned* warned, void* context);

typedef struct kwndx_check_options {
    size_t size;
    kwndx_warning_fn warn;          /* each warning on the message file, as it is found (may be null) */
    kwndx_scanned_fn scanned;       /* each entry kwndx would write now (may be null) */
    kwndx_difference_fn difference; /* for a stale index, each difference, in order (may be null) */
    void* context;                  /* handed to each */
    kwndx_warned_fn warned;         /* each warning with its kind, as it is found (may be null) */
} kwndx_check_options;

/* kwndx_check() with options (may be null): one pass over the message file
 * gives the warnings, the entries kwndx would write now, the verdict and,
 * for a stale index, the differences that kwndx-check lists. A nonzero
 * return from `difference` stops the list (KWNDX_ERROR_STOPPED, the
 * verdict whole). */
KWNDX_API int kwndx_check_with(const char* message_file, const char* index_file, const kwndx_check_options* options,
                               kwndx_verdict* verdict, kwndx_problem* problem);

/* Since 1.5: the scan of kwndx_inspect() over `length` bytes in memory (a
 * message file as an editor holds it, before it is saved), with the
 * callbacks of `options` (may be null; `difference` is not called: there
 * is no index): each warning, with its kind, as it is found, then each
 * entry kwndx would write for those bytes. `warnings` (may be null) gets
 * their number. */
KWNDX_API int kwndx_inspect_memory(const void* message, size_t length, const kwndx_check_options* options,
                                   long long* warnings);

/* ---- Building, with progress -------------------------------------------- */

enum {
    KWNDX_STEP_KEYWORD = 1, /* a keyword line, stored as entry `entry` */
    KWNDX_STEP_WRITING = 2  /* the scan is over: the index is written and put in place now */
};

typedef struct kwndx_build_step {
    size_t size;
    int kind;            /* KWNDX_STEP_* */
    int entry;           /* for a keyword: its number, from 0 */
    const char* keyword; /* ... its bytes, NUL-terminated */
    size_t keyword_length;
    int64_t position; /* ... and its position */
} kwndx_build_step;

/* Told each step; returns 0 to go on, nonzero to stop the build (the old
 * index is then as it was). */
typedef int (*kwndx_build_fn)(const kwndx_build_step* step, void* context);

typedef struct kwndx_build_options {
    size_t size;
    kwndx_build_fn progress; /* may be null */
    void* context;
} kwndx_build_options;

/* Where a build failed. */
enum {
    KWNDX_STAGE_NONE = 0,
    KWNDX_STAGE_OPEN_MESSAGE = 1, /* the message file could not be opened */
    KWNDX_STAGE_CREATE_INDEX = 2, /* the index could not be created */
    KWNDX_STAGE_READ_MESSAGE = 3, /* the message file could not be read to its end */
    KWNDX_STAGE_WRITE_INDEX = 4   /* the index could not be written or put in place */
};

typedef struct kwndx_build_report {
    size_t size;
    int count; /* the entries written */
    int stage; /* KWNDX_STAGE_*, where it failed */
    /* The first keyword line past the 200th, which the index leaves out. */
    int left_out;
    char left_out_keyword[KWNDX_MAX_KEYWORD + 1];
    /* For KWNDX_STAGE_OPEN_MESSAGE: whether the index could have been
     * created (code KWNDX_OK), else why not; nothing is left on disk. */
    kwndx_problem index_problem;
} kwndx_build_report;

/* kwndx_build() with options (may be null) and a report (may be null).
 * No new file stands beside the index while the scan runs: one that a
 * killed process leaves behind can only come from the short moment of
 * KWNDX_STEP_WRITING. */
KWNDX_API int kwndx_build_with(const char* message_file, const char* index_file, const kwndx_build_options* options,
                               kwndx_build_report* report, kwndx_problem* problem);

/* ---- Since 1.2: what a viewer needs to page through a topic ------------ */

/* Starts the reading afresh on the bytes [from, to) of the topic's text,
 * counted in the message file's bytes from the topic's start, before any
 * conversion (`to` -1: up to the topic's end): the next read gives them,
 * converted and filtered as the text was opened, the conversion in its
 * first state. A viewer that has found where the lines of a topic begin
 * (reading it with KWNDX_TEXT_UNCONVERTED) shows any of them without
 * reading what comes before. KWNDX_ERROR_ARGUMENT for a range outside the
 * topic, and for a negative `to` other than -1. */
KWNDX_API int kwndx_text_seek(kwndx_text* text, int64_t from, int64_t to);

/* ---- Since 1.6: a topic's first bytes before its end is found ---------- */

/* A text opened with KWNDX_TEXT_OPEN_END does not walk to the topic's end
 * first: its reads give the topic's first bytes at once, however long the
 * topic, and the walk to the next keyword line goes on as it is read, a
 * window at a time (an entry out of date is told when it is opened, as
 * without the flag; a file cut short since, when the reading meets its
 * end). Its bytes are the same as without the flag. kwndx_text_seek()
 * walks on as far as its range needs; `to` -1 is the topic's end,
 * wherever the walk finds it. */

/* The length of the topic's text in the message file's bytes, as
 * kwndx_topic_range() gives it, once it is known: at once for a text
 * opened without KWNDX_TEXT_OPEN_END, else once a reading has met the
 * topic's end (or the topic ended within its first window); -1 until
 * then. */
KWNDX_API int kwndx_text_length(kwndx_text* text, int64_t* length);

/* The length of the topic's text as the index tells it, without reading
 * the topic: up to the keyword line of the entry that follows it in the
 * file (that line checked in place, as kwndx_lookup() checks an entry), or
 * for the file's last topic up to the file's end (less a last byte 1Ah),
 * where the index is not full. -1 where the index cannot tell; the
 * length itself once it is known. A text opened with KWNDX_TEXT_OPEN_END
 * then reads any range within it at once (kwndx_text_seek() with `to` not
 * -1), as a viewer shows a topic's last screen, without walking there.
 * The bytes between are not walked for it. Once a length is told, a
 * reading that walks on and finds the topic's end elsewhere (at a keyword
 * line that only an index out of date leaves out) gives
 * KWNDX_ERROR_STALE. */
KWNDX_API int kwndx_text_indexed_length(kwndx_text* text, int64_t* length);

/* Every entry whose keyword answers `word` (`length` bytes, taken as for
 * kwndx_find()) by one of kwndx_find()'s rules: the keyword itself, a
 * keyword the word begins with where it is longer than a keyword can be,
 * or one that is the word or begins with it ignoring ASCII case. All of
 * them, duplicates included, in the index's order, as a list narrows
 * while a person types: the first `room` go to `entries`, `count` gets how
 * many there are. An empty word answers every entry. */
KWNDX_API int kwndx_filter(kwndx_help* help, const char* word, size_t length, int* entries, int room, int* count);

/* ---- Since 1.7: one topic in one call ---------------------------------- */

/* How kwndx_read_topic() reads. Zeroed, with its size set, it reads as
 * kwndx_open() opens and kwndx_text_open() reads with no set and no flags. */
typedef struct kwndx_read_options {
    size_t size;            /* sizeof(kwndx_read_options), set by the caller */
    const char* index_file; /* as for kwndx_open(); null: the name kwndx_index_name() derives */
    const char* charset;    /* as for kwndx_text_open(); null: the bytes as they stand */
    unsigned flags;         /* KWNDX_TEXT_LF, KWNDX_TEXT_TERMINAL, KWNDX_TEXT_AS_INDEXED */
} kwndx_read_options;

/* The text of `keyword`'s topic (`keyword_length` bytes), in one call: the
 * help file opened as kwndx_open_with() opens it, the keyword looked up as
 * kwndx_lookup() finds it, its text read as kwndx_text_read() gives it,
 * the files closed; every check those calls make is made. `options` may
 * be null.
 *
 * With `allocated` null, into `buffer` as snprintf() writes: at most
 * `size` - 1 bytes of the text and a NUL (`buffer` may be null with `size`
 * 0). `length` (may be null) gets the text's whole length: where it is
 * `size` or more, the text was cut, and `length` + 1 bytes hold it all.
 * With `allocated` not null (and `buffer` null, `size` 0), into memory
 * that the library allocates, the text and a NUL, given in `*allocated`
 * (null on a failure) and freed with kwndx_free(). The text may hold NUL
 * bytes of its own: `length` tells where it ends. On a failure, `length`
 * gets 0 and `buffer`, where `size` is not 0, the empty text. */
KWNDX_API int kwndx_read_topic(const char* message_file, const char* keyword, size_t keyword_length,
                               const kwndx_read_options* options, char* buffer, size_t size, char** allocated,
                               size_t* length, kwndx_problem* problem);

/* Frees what the library allocated for the caller; null is ignored. */
KWNDX_API void kwndx_free(void* memory);

#ifdef __cplusplus
}
#endif

#endif
