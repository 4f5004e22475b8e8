// The help as a vi tags file, so that `vim -t KEYWORD` and `less -t
// KEYWORD` open the message file at the topic.
#pragma once

#include <string>

#include "platform/text_stream.h"
#include "readers/help_list.h"

// Receives each entry that a tags file cannot hold: an empty keyword, one
// with a tab in it, or one that begins as a tags file's own lines do (!_).
using LeftOutSink = void (*)(const ListedKeyword& entry, void* context);

// Writes the tags file of `index` to `out`: the two lines that say its
// format and that it is sorted, then one line per entry, sorted by keyword
// in byte order (entries of one keyword in index order): the keyword, a
// tab, the message file's name as given, a tab, and the line of the
// entry's position, counted from 1 by LF bytes. False, with errno set,
// when the message file cannot be read.
bool write_tags(TextStream& out, int message_fd, const std::string& message_name, const HelpList& index,
                LeftOutSink left_out, void* context);
