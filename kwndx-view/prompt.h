// The prompt for a word on the last line: a screen of the viewer's one
// loop, drawn over the screen it was opened from, whose keys are the key
// table's PROMPT rows. Its model holds the word typed, the place among the
// words typed before, and what Enter does with the word.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include "kwndx-view/key_table.h"

// What the word is for: / finds it in the topic, s searches every topic,
// / in the list narrows the list as it is typed.
enum class PromptFor { FIND, SEARCH_ALL, FILTER };

struct Prompt {
    PromptFor purpose = PromptFor::FIND;
    Screen under = Screen::TOPIC; // drawn over it, and back to it after
    std::string word;
    // Up and Down walk the words typed before; at their count, the word
    // being typed, kept in `typing` while an earlier one is shown.
    std::size_t walking = 0;
    std::string typing;
};

// The words before the word: "/", "Search all topics: ", "Topic: ".
const char* prompt_text(const Prompt& prompt);

// A fresh prompt for `purpose` over `under`, starting from `word`.
Prompt open_prompt(PromptFor purpose, Screen under, const std::vector<std::string>& earlier,
                   const std::string& word = "");

enum class PromptEnd {
    TYPING, // still open
    LEFT,   // Esc, or Enter or Backspace on no word
    GIVEN,  // Enter on a word, added to `earlier`
};

// What one action of the prompt's keys does to it. `key` is the key
// itself, for a character typed.
PromptEnd type_in_prompt(Prompt& prompt, Action action, wint_t key, std::vector<std::string>& earlier);
