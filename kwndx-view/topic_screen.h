// The topic screen drawn: its header, the rows of text the view shows,
// with the links and the words found marked, and its status line.
#pragma once

#include <string>

#include "kwndx-view/topic_view.h"

// Draws the whole screen, with `note` (a message, a warning) on the status
// line in place of the hint of keys.
void draw_topic(TopicView& view, const std::string& note);
