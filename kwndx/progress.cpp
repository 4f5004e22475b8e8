#include "kwndx/progress.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/signals.h"
#include "platform/printer.h"
#include "platform/text_stream.h"

namespace {

constexpr char LIMIT_MESSAGE[] = "\n\r* * * Maximum of 200 keywords have been indexed. * * *\n\r";

// Prints the progress line of one stored entry.
void show_progress(const char* keyword, std::size_t length, std::int64_t position, int entry_number) {
    text_put_string(console, "                                             \r");
    // The 45 blanks are fewer than a progress line's columns: on a
    // terminal the rest of the line is cleared as well (ECMA-48 EL), so
    // that no tail of a longer line stays behind.
    if (console.interactive) text_put_string(console, "\x1b[K");
    text_put_string(console, "Keyword=> ");
    text_put_untrusted(console, keyword, length);
    text_put_string(console, ", Position=> ");
    text_put_decimal(console, position);
    text_put_string(console, ", Keyword # ");
    text_put_decimal(console, entry_number);
    text_put_byte(console, '\r');
    text_flush_if_interactive(console);
}

} // namespace

int show_build_step(const kwndx_build_step* step, void* progress) {
    auto& p = *static_cast<BuildProgress*>(progress);
    if (step->kind == KWNDX_STEP_KEYWORD && !p.quiet) {
        show_progress(step->keyword, step->keyword_length, step->position, step->entry);
        if (step->entry + 1 == KWNDX_MAX_ENTRIES) text_put_string(console, LIMIT_MESSAGE);
    }
    if (step->kind == KWNDX_STEP_WRITING && !p.signals_held) {
        p.before_holding = hold_termination_signals();
        p.signals_held = true;
    }
    return 0;
}

void release_held_signals(BuildProgress& progress) {
    if (!progress.signals_held) return;
    progress.signals_held = false;
    release_termination_signals(progress.before_holding);
}
