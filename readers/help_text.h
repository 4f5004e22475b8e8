// Help shown as text, as kwndx-show shows it and kwndx-view prints it
// where its output is no terminal: the list of entries with their titles,
// or one topic's text, found as a person means the keyword, with what a
// stale index or a loose match must tell. One run's state is a TextRun.
#pragma once

#include <string>

#include <kwndx.h>

#include "platform/printer.h"
#include "readers/help_list.h"
#include "readers/help_names.h"

// The statuses a run ends with.
constexpr int SHOW_FOUND = 0;
constexpr int SHOW_NO_TOPIC = 1;
constexpr int SHOW_OUT_OF_DATE = 1; // shown all the same, from a stale index
constexpr int SHOW_TROUBLE = 2;

// What is asked: the help's files and set, the topic (null for the list),
// and whether records are JSON lines.
struct TextRequest {
    HelpNames files;
    const char* charset = nullptr;
    const char* keyword = nullptr;
    bool json = false;
};

struct TextRun {
    // The name diagnostics begin with: the program that prints.
    const char* program = nullptr;
    kwndx_help* help = nullptr;
    int message_fd = -1;
    HelpList index_file;
    // Output escaping alone: the library gives every text in the help's set.
    Printer printer;
    ListedTitle titles[KWNDX_MAX_ENTRIES];
    // The help is not UTF-8, as its keywords and titles show, for the hint.
    bool not_utf8 = false;
};

// Opens the run: its printer on standard output, the message file, the
// help with its entries in the help's set, their positions checked.
// Returns -1 to go on, or the status to end with after telling why.
int open_text_run(TextRun& r, const TextRequest& request);

// Closes the run, flushes its output, and gives the hint where the help
// is most likely in a DOS code page: the status to end with.
int close_text_run(TextRun& r, const TextRequest& request, int status);

// The list, in the printer's format; the topic of `request.keyword`.
int print_entry_list(TextRun& r, const TextRequest& request);
int print_topic(TextRun& r, const TextRequest& request);

// The list or the topic, from opening to closing, as `program`: for a
// reader that prints what kwndx-show prints.
int show_as_text(const char* program, const TextRequest& request);

// What the programs built on a run share: a failure, told on standard
// error with a name (SHOW_TROUBLE); the entries with their titles (-1 to
// go on, or the status); the first entry out of place (-1 for none); and
// a stale index told (SHOW_OUT_OF_DATE).
int text_trouble(const TextRun& r, const std::string& name, const char* reason);
int text_library_trouble(const TextRun& r, const std::string& name, int code);
int list_with_titles(TextRun& r, const TextRequest& request);
int first_out_of_place(const TextRun& r);
void say_out_of_date(const TextRun& r, const TextRequest& request);
int out_of_date(const TextRun& r, const TextRequest& request);
