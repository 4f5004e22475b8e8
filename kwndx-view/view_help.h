// The help file as the viewer holds it: the library's handle, every
// entry's keyword and title as people read them, and what the status line
// must tell about the index.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include <kwndx.h>

#include "readers/keyword_links.h"

#include "kwndx-view/view_request.h"

struct ViewHelp {
    kwndx_help* help = nullptr;
    const char* charset = nullptr;
    int count = 0;
    std::string keyword[KWNDX_MAX_ENTRIES];            // UTF-8 (converted from the help's set)
    std::string title[KWNDX_MAX_ENTRIES];              // ... and its title, as the list gives it
    std::size_t keyword_bytes[KWNDX_MAX_ENTRIES] = {}; // in the file: a link needs two or more
    KeywordLinks links;                                // the keywords as links, by the readers' rule
    std::string file_name;                             // the message file, as named
    std::string warning;                               // the index's state, where it is not up to date
    bool not_utf8 = false;                             // keywords or titles are not UTF-8, with no set given
    // The entries are the ones to show: the index was judged against the
    // message file (or they come from it). False for a help opened from
    // its index alone, to draw a topic's first screen before the pass.
    bool judged = true;
    // The message file's path, and the file as it was when opened, to tell
    // a change in place.
    std::string message_path;
    struct stat identity {};
};

// Opens the help file that `request` names, its entries from the index or,
// where that is missing or not up to date, from the message file's own
// keyword lines. KWNDX_OK, or the library's code with `name` and `reason`
// set for the diagnostic.
// With `judged` false, the entries come from the index alone, as long as
// it opens; judge_view_help() tells afterwards whether they are the ones
// to show.
int open_view_help(ViewHelp& view, const ViewRequest& request, std::string& name, std::string& reason,
                   bool judged = true);

// Whether the index of the help `request` names is what kwndx would write
// now: one pass over the message file. A code of the library.
int judge_view_help(const ViewRequest& request, bool& up_to_date);
// Whether the message file has changed in place since the help was
// opened: the same file at its name, its size or its time of change moved
// (a file replaced by a rename, or deleted, is read as it was opened). One
// stat, cheap enough for every key.
bool message_file_changed(const ViewHelp& view);

// Closes the handle and empties `view`, which can then be opened again.
void close_view_help(ViewHelp& view);

// The entry a link or a keyword names exactly, by its text as shown; -1.
int entry_named(const ViewHelp& view, const char* text, std::size_t length);
