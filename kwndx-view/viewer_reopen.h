// The viewer's help opened again after the message file changed in place
// under it, the reader's place kept by keyword.
#pragma once

#include "kwndx-view/viewer.h"

enum class Reopened {
    AT_TOPIC,     // the topic shown before, at the same line
    TOPIC_GONE,   // the file has it no more: the list is for the caller to show
    TOPIC_FAILED, // the topic could not be opened: `code` says why
    CANNOT_OPEN,  // the file can no longer be opened
};

// Opens the message file again: the entries from its keyword lines where
// the index is no longer up to date, the history by keyword (the topics
// the file still has), the topic shown at the same line where it is still
// there. The status line's note says the file changed, and, where the
// topic shown is gone, so; `quietly`, for a help opened from its index
// alone and judged since (the file did not change: its index is stale),
// it says nothing where the topic is still there, and the index's state
// is the status line's standing warning.
Reopened reopen_viewer_help(Viewer& viewer, int& code, bool quietly = false);
