#include "kwndx-view/step_keys.h"

#include <curses.h>

namespace {

struct StepKey {
    bool is_key;
    wint_t key;
    Step step;
    bool letter; // a letter that a list's filter takes where it has one
};

// The keys of less for moving, with their curses keys and controls.
const StepKey STEP_KEYS[] = {
    {true, KEY_DOWN, Step::LINE_DOWN, false},
    {true, KEY_UP, Step::LINE_UP, false},
    {true, KEY_NPAGE, Step::PAGE_DOWN, false},
    {true, KEY_PPAGE, Step::PAGE_UP, false},
    {true, KEY_HOME, Step::START, false},
    {true, KEY_END, Step::END, false},
    {false, control('n'), Step::LINE_DOWN, false},
    {false, control('e'), Step::LINE_DOWN, false},
    {false, control('p'), Step::LINE_UP, false},
    {false, control('y'), Step::LINE_UP, false},
    {false, control('f'), Step::PAGE_DOWN, false},
    {false, control('v'), Step::PAGE_DOWN, false},
    {false, control('b'), Step::PAGE_UP, false},
    {false, control('d'), Step::HALF_DOWN, false},
    {false, control('u'), Step::HALF_UP, false},
    {false, L'j', Step::LINE_DOWN, true},
    {false, L'k', Step::LINE_UP, true},
    {false, L' ', Step::PAGE_DOWN, true},
    {false, L'f', Step::PAGE_DOWN, true},
    {false, L'b', Step::PAGE_UP, true},
    {false, L'd', Step::HALF_DOWN, true},
    {false, L'u', Step::HALF_UP, true},
    {false, L'g', Step::START, true},
    {false, L'<', Step::START, true},
    {false, L'G', Step::END, true},
    {false, L'>', Step::END, true},
};

} // namespace

bool step_for_key(wint_t key, bool is_key, bool letters, Step& step) {
    for (const StepKey& known : STEP_KEYS) {
        if (known.is_key != is_key || known.key != key || (known.letter && !letters)) continue;
        step = known.step;
        return true;
    }
    return false;
}

std::int64_t step_rows(Step step, std::int64_t page, std::int64_t all) {
    switch (step) {
    case Step::LINE_DOWN: return 1;
    case Step::LINE_UP: return -1;
    case Step::HALF_DOWN: return page / 2;
    case Step::HALF_UP: return -page / 2;
    case Step::PAGE_DOWN: return page;
    case Step::PAGE_UP: return -page;
    case Step::START: return -all;
    case Step::END: return all;
    }
    return 0;
}
