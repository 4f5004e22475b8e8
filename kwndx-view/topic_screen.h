// The topic screen drawn: its header, the rows of text the view shows,
// with the links and the words found marked, and its status line.
#pragma once

#include <string>

#include "kwndx-view/screen_size.h"
#include "kwndx-view/topic_view.h"

// Draws the whole screen at the window's size (the view's own, as the
// viewer last told it), with `note` (a message, a warning) on the status
// line in place of the hint of keys. `fresh`: the note was left by the key
// just pressed, and is shown whole, on two rows where it must; a standing
// note (the index's state) that does not fit gives way to the hint.
void draw_topic(TopicView& view, const ScreenSize& size, const std::string& note, bool fresh = true);
