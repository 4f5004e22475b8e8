// The two list screens drawn: the list of topics and a search of every
// topic, each with its header, the rows in view with the choice marked,
// and its status line.
#pragma once

#include <string>

#include "kwndx-view/screen_size.h"
#include "kwndx-view/search_results.h"
#include "kwndx-view/topic_list.h"

// Draws the list, with `note` (what the lookup found, a warning) on the
// status line.
void draw_topic_list(TopicList& list, const ViewHelp& help, const std::string& note, const ScreenSize& size);
void draw_search_results(SearchResults& results, const ViewHelp& help, const std::string& note, const ScreenSize& size);
