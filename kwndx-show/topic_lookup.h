// Finding the topic a person asked for, as a viewer finds it and as people
// type keywords.
#pragma once

#include <string>

#include "kwndx-show/help_list.h"

// How an entry answered a lookup.
enum class TopicMatch {
    Exact,      // its keyword is the bytes asked for, or what the list shows for it
    Cut,        // the bytes asked for are longer than a keyword can be, and begin with it
    Resembling, // the one keyword that equals them ignoring ASCII case, or that they begin
    None,
};

// Whether `keyword` equals `wanted` ignoring ASCII case, or starts with it:
// what a person who mistyped a keyword may have meant.
bool keyword_resembles(const char* keyword, const char* wanted);

// What the list shows for a keyword (converted from the help's character
// set), or null where it shows the bytes as they are.
using ShownForm = std::string (*)(const char* keyword);

// The entry a lookup finds: the first whose keyword is the bytes asked
// for, as a viewer finds it; else the first whose keyword is what the list
// shows for it; else the first that the bytes asked for begin with, where
// they are longer than a keyword can be; else the only keyword that equals
// them ignoring ASCII case, or else the only one that begins with them so
// (duplicates are one keyword). -1 when there is none, or more than one
// that resembles them.
int find_topic(const HelpList& index, const char* wanted, ShownForm shown, TopicMatch& how);
