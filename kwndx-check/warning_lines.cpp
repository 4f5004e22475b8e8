#include "kwndx-check/warning_lines.h"

#include <cstring>

#include "readers/json_lines.h"
#include "readers/people_text.h"

void print_warning(const kwndx_warned* warning, WarningLines& w) {
    const CheckRequest& names = *w.names;
    TextStream& out = *w.out;
    for (const char* ignored : names.ignored)
        if (std::strcmp(ignored, warning->kind) == 0) return;
    ++w.warnings;
    if (w.json) {
        JsonLine line;
        json_begin(line, out);
        json_string(line, "file", names.files.message.c_str());
        json_number(line, "line", warning->line);
        json_number(line, "column", warning->column);
        json_number(line, "offset", warning->offset);
        json_string(line, "severity", "warning");
        json_string(line, "kind", warning->kind);
        if (warning->keyword != nullptr) json_string(line, "keyword", warning->keyword);
        json_bytes(line, "message", warning->text, std::strlen(warning->text));
        json_end(line);
    } else if (names.max_warnings == 0 || w.warnings <= names.max_warnings) {
        put_warning_line(out, names.files.message.c_str(), warning->line, warning->column, warning->text,
                         std::strlen(warning->text), warning->kind);
    }
}

void keep_scanned(int entry, const kwndx_scanned* found, WarningLines& w) {
    CheckEntry& kept = w.scanned[entry];
    std::memcpy(kept.keyword, found->keyword, found->keyword_length + 1);
    kept.position = found->position;
    kept.line = found->line;
    kept.column = found->column;
    kept.offset = found->offset;
    *w.count = entry + 1;
}

void end_warnings(WarningLines& w) {
    if (w.ended) return;
    w.ended = true;
    const CheckRequest& names = *w.names;
    if (!w.json && names.max_warnings != 0 && w.warnings > names.max_warnings) {
        // The line that ends the warnings when some were only counted.
        put_escaped(*w.out, names.files.message.data(), names.files.message.size());
        text_put_string(*w.out, ": ");
        text_put_decimal(*w.out, w.warnings - names.max_warnings);
        text_put_string(*w.out, " more warnings not shown (--max-warnings=0 shows all)\n");
    }
}
