/*
 * Turns a key table action into a step, and a step into a signed number of rows, negative towards
 * the start, without knowing where the view stands.
 */
#include "kwndx-view/step_keys.h"

std::int64_t step_rows(Step step, std::int64_t page, std::int64_t all) {
    switch (step) {
    case Step::LINE_DOWN: return 1;
    case Step::LINE_UP: return -1;
    case Step::HALF_DOWN: return page / 2;
    // The minus applies before the division, which truncates towards zero: a page of 5 gives -2,
    // mirroring HALF_DOWN's 2.
    case Step::HALF_UP: return -page / 2;
    case Step::PAGE_DOWN: return page;
    case Step::PAGE_UP: return -page;
    case Step::START: return -all;
    case Step::END: return all;
    }
    return 0;
}

bool step_of(Action action, Step& step) {
    switch (action) {
    case Action::LINE_DOWN: step = Step::LINE_DOWN; return true;
    case Action::LINE_UP: step = Step::LINE_UP; return true;
    case Action::HALF_DOWN: step = Step::HALF_DOWN; return true;
    case Action::HALF_UP: step = Step::HALF_UP; return true;
    case Action::PAGE_DOWN: step = Step::PAGE_DOWN; return true;
    case Action::PAGE_UP: step = Step::PAGE_UP; return true;
    case Action::START: step = Step::START; return true;
    case Action::END: step = Step::END; return true;
    // `step` keeps its old value here.
    default: return false;
    }
}
