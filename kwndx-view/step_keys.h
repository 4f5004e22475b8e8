// The keys that move through a text or a list, as less has them: the
// arrows and pages, j and k, Space and b, g and G, and their controls.
#pragma once

#include <cstdint>
#include <cwchar>

// The character a control key gives: control('l') for Ctrl-L.
constexpr wint_t control(char letter) { return static_cast<wint_t>(letter - 'a' + 1); }

enum class Step { LINE_DOWN, LINE_UP, HALF_DOWN, HALF_UP, PAGE_DOWN, PAGE_UP, START, END };

// The step a key takes (`is_key`: a curses key code, else a character);
// false for a key that moves nothing. Without `letters`, the letters (j, k,
// Space, ...) are no steps, as in a list that a person types into.
bool step_for_key(wint_t key, bool is_key, bool letters, Step& step);

// The rows a step moves by in a view `page` rows high over `all` rows.
std::int64_t step_rows(Step step, std::int64_t page, std::int64_t all);
