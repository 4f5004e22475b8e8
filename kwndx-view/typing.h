// A word as a person types it, at a prompt or into the list's filter: a
// character added in the locale's bytes, the last one taken back.
#pragma once

#include <cwchar>
#include <string>

// Adds a character typed to a word, as UTF-8 (the locale's bytes), where
// it is printable; takes the word's last character away.
void append_typed(std::string& word, wint_t key);
void remove_last_character(std::string& word);
