#include "kwndx-check/warning_lines.h"

#include <cstring>

#include "readers/people_text.h"

void print_warning(const kwndx_warned* warning, WarningLines& w) {
    const CheckRequest& names = *w.names;
    for (const char* ignored : names.ignored)
        if (std::strcmp(ignored, warning->kind) == 0) return;
    ++w.warnings;
    // Lines stop at --max-warnings; JSON objects, for a program, do not.
    bool shown = w.output->writer->json || names.max_warnings == 0 || w.warnings <= names.max_warnings;
    if (shown) w.output->writer->warning(*w.output, names.files.message.c_str(), *warning);
}

void end_warnings(WarningLines& w) {
    if (w.ended) return;
    w.ended = true;
    const CheckRequest& names = *w.names;
    if (!w.output->writer->json && names.max_warnings != 0 && w.warnings > names.max_warnings) {
        // The line that ends the warnings when some were only counted.
        TextStream& out = *w.output->out;
        put_escaped(out, names.files.message.data(), names.files.message.size());
        text_put_string(out, ": ");
        text_put_decimal(out, w.warnings - names.max_warnings);
        text_put_string(out, " more warnings not shown (--max-warnings=0 shows all)\n");
    }
}
