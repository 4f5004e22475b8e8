#include "kwndx-view/step_keys.h"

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
