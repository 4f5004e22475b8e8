// The viewer on the terminal: its screens, the keys and the mouse that
// move between them, and the topics visited.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include "kwndx-view/background_judge.h"
#include "kwndx-view/key_table.h"
#include "kwndx-view/prompt.h"
#include "kwndx-view/screen_size.h"
#include "kwndx-view/search_results.h"
#include "kwndx-view/terminal.h"
#include "kwndx-view/topic_list.h"
#include "kwndx-view/topic_view.h"
#include "kwndx-view/view_help.h"
#include "kwndx-view/view_request.h"

// A topic visited, and where in it the view was.
struct Visit {
    int entry = -1;
    TextPlace top;
};

// A key to do again once the help is opened again: the one that met the
// change.
struct HeldKey {
    bool held = false;
    wint_t key = 0;
    bool is_key = false;
};

struct Viewer {
    ViewHelp help;
    const ViewRequest* request = nullptr;
    const Terminal* terminal = nullptr; // where keys come from
    ScreenSize size;                    // the terminal's, set at the start and on a resize
    Screen screen = Screen::LIST;
    Screen before_keys = Screen::LIST;
    int keys_first = 0;
    Prompt prompt; // the prompt's word, while the screen is PROMPT
    TopicView topic;
    TopicList list;
    SearchResults results;
    std::vector<Visit> history;
    std::size_t visiting = 0;       // the visit shown, in the history
    std::string note;               // for the next screen drawn only
    std::vector<std::string> words; // typed at the prompts, this run, for Up and Down
    bool quit = false;
    int failure = KWNDX_OK; // the library's failure that ended the viewer
    int failure_errno = 0;  // ... and errno as it left it
    // The message file changed in place while it was read: it is opened
    // again before the next screen, the reader's place kept by keyword.
    bool reopen = false;
    int reopened_unread = 0; // times in a row, with no key between
    HeldKey replay;          // done on the help opened again
    BackgroundJudge judge;   // the judgement at work after the first screen
};

// The terminal's size, at the start (before start_viewer()) and on a resize.
void set_viewer_size(Viewer& viewer, const ScreenSize& size);

// Opens the topic that `keyword` names loosely, else the list of topics
// narrowed by it (null: the whole list).
void start_viewer(Viewer& viewer, const char* keyword);

// Shows the help until the person quits, a signal ends the viewer, or the
// library fails (`failure`).
void run_viewer(Viewer& viewer);

// A key the person typed: where the message file changed in place since
// it was opened, the help is opened again first (reopen_viewer()) and the
// key done there; else press_key().
void take_key(Viewer& viewer, wint_t key, bool is_key);

// Opens the help again after the file changed (`reopen`), and does the key
// that met the change on it, where the topic is still there. False where
// the file can no longer be read: the viewer ends (`quit`, `failure`).
bool reopen_viewer(Viewer& viewer);

// What one key does on the screen shown, as the key table says: the whole
// model of the viewer, with no terminal (`terminal` null) save for the
// mouse's keys. A prompt is a screen like the others.
void press_key(Viewer& viewer, wint_t key, bool is_key);
