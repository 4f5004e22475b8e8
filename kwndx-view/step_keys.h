// The steps that move through a text or a list, as less takes them: a
// line, half a screen, a screen, to the start or the end. Which keys take
// them is the key table's.
#pragma once

#include <cstdint>
#include <cwchar>

#include "kwndx-view/key_table.h"

// The character a control key gives: control('l') for Ctrl-L.
constexpr wint_t control(char letter) { return static_cast<wint_t>(letter - 'a' + 1); }

enum class Step { LINE_DOWN, LINE_UP, HALF_DOWN, HALF_UP, PAGE_DOWN, PAGE_UP, START, END };

// The rows a step moves by in a view `page` rows high over `all` rows.
std::int64_t step_rows(Step step, std::int64_t page, std::int64_t all);

// The step an action of the key table takes; false for one that is none.
bool step_of(Action action, Step& step);
