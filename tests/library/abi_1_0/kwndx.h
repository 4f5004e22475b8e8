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
#define KWNDX_VERSION_MINOR 0
#define KWNDX_VERSION_PATCH 0
#define KWNDX_VERSION_STRING "1.0.0"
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
    KWNDX_ERROR_NO_MEMORY = 10   /* memory ran out */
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
 * lock that waits while kwndx writes it, and must be well formed. A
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

/* Closes the files and frees the handle; null is ignored. */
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
 * is none. Writes at most `size` bytes with a NUL (KWNDX_MAX_TITLE + 1 is
 * always enough); `length` (may be null) gets the title's length.
 * KWNDX_ERROR_STALE when the entry's position does not follow its own
 * keyword line in the message file as it is now. */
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
 * stop the listing, which then returns that. */
typedef int (*kwndx_list_fn)(int entry, const kwndx_listed* listed, void* context);

/* Hands every entry to `each`, in the index's order, with its title: from
 * the bytes just before each position where lines are short, else from
 * one pass over the message file. A stale entry does not stop it. */
KWNDX_API int kwndx_list(kwndx_help* help, kwndx_list_fn each, void* context);

/* Finds the entry for `keyword` (`length` bytes) as a help viewer does:
 * the first whose keyword is those bytes; else, where they are longer
 * than a keyword can be, the first 10-byte keyword they begin with (the
 * scan cut it there). Then checks that the entry is in place: its position
 * follows its own keyword line (and title line). KWNDX_ERROR_NOT_FOUND,
 * or KWNDX_ERROR_STALE with `entry` still set, never the wrong text. */
KWNDX_API int kwndx_lookup(kwndx_help* help, const char* keyword, size_t length, int* entry);

/* The topic's text in the message file: the bytes [start, end) from the
 * entry's position up to the next keyword line, or the end of the file
 * (less a DOS end-of-file byte, 1Ah, that is its last). Checks the entry
 * as kwndx_lookup() does. */
KWNDX_API int kwndx_topic_range(kwndx_help* help, int entry, int64_t* start, int64_t* end);

/* ---- A topic's text, read in pieces ------------------------------------ */

typedef struct kwndx_text kwndx_text;

/* What kwndx_text_open() does with the bytes, besides passing them. */
#define KWNDX_TEXT_LF 1u       /* CR LF shows as LF */
#define KWNDX_TEXT_TERMINAL 2u /* the terminal filter: controls and invalid UTF-8 show as '?' */

/* Starts reading the text of `entry` (checked as kwndx_lookup() does).
 * With `charset` given (a name iconv knows, "CP437"), the bytes are
 * converted to UTF-8 as they are read; with null they pass as they are.
 * KWNDX_TEXT_TERMINAL makes text safe to print to a terminal that takes
 * UTF-8. KWNDX_ERROR_CHARSET for a set not known here. */
KWNDX_API int kwndx_text_open(kwndx_help* help, int entry, const char* charset, unsigned flags, kwndx_text** text);

/* Reads up to `size` bytes of the text into `buffer`; `got` says how many,
 * 0 at the end. Any sizes give the same bytes in all. A text is used by
 * one thread at a time; many texts of one handle may be read at once. */
KWNDX_API int kwndx_text_read(kwndx_text* text, void* buffer, size_t size, size_t* got);

/* Frees the reading; null is ignored. */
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

/* Receives each keyword line; returns nonzero to go on, 0 to end the walk. */
typedef int (*kwndx_line_fn)(const kwndx_keyword_line* line, void* context);
/* Receives the walk's bytes, in order. */
typedef void (*kwndx_bytes_fn)(const void* bytes, size_t length, void* context);

/* Walks the message file from `from` (0, or a position the index gives)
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

#ifdef __cplusplus
}
#endif

#endif
