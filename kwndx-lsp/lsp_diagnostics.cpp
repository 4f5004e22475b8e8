/*
 * Turns what is already known of an open document into one publishDiagnostics notification.
 * publish neither analyses the text nor looks at the disk: it takes the warnings and the error of
 * the analysis and the index note as the open document holds them, and turns byte offsets into
 * protocol ranges. The analysis therefore has to be of the text the document now holds, or the
 * ranges fall in the wrong place. index_note is the part that goes to the saved file.
 */
#include "kwndx-lsp/lsp_diagnostics.h"

#include <algorithm>

#include <kwndx.h>

#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/lsp_translations.h"
#include "platform/utf8.h"
#include "readers/help_names.h"

using json = nlohmann::json;

// Empty means nothing to say, and publish then adds no diagnostic: so it is for a URI that is no
// local file, and where the check itself fails.
std::string index_note(const std::string& uri) {
    std::string path = path_of_uri(uri);
    if (path.empty()) return "";
    kwndx_verdict verdict{};
    if (kwndx_check(path.c_str(), nullptr, &verdict, nullptr, nullptr, nullptr) != KWNDX_OK) return "";
    return index_state_advice(name_help_files(path.c_str(), nullptr, true), verdict.state, false);
}

void publish(Server& server, const OpenDocument& open) {
    const Document& document = open.document;
    json diagnostics = json::array();
    for (const Warning& warning : open.analysis.warnings) {
        // Kinds the server is told to ignore are dropped here, not in the analysis, which still
        // holds them.
        if (server.ignored.count(warning.kind) > 0) continue;
        // Where kwndx-check places it, to the end of what it is about: the
        // character the help's set has no place for, the keyword of its
        // keyword line, or else its line.
        std::size_t start = std::min(warning.offset, document.text.size());
        // A start inside the line end lies past line_end, so the end is raised to it: in
        // "ab\r\ncd" a warning at byte 3 has a line end of 2, and gets the empty range 3 to 3.
        std::size_t end = std::max(start, line_end(document, line_of(document, start)));
        int topic = topic_at_line(open.analysis, line_of(document, start));
        if (warning.kind == "charset") {
            end = std::min(document.text.size(),
                           start + utf8_sequence_length(static_cast<unsigned char>(document.text[start])));
        } else if (topic >= 0 && !warning.keyword.empty() &&
                   open.analysis.topics[static_cast<std::size_t>(topic)].marker == start) {
            // Only a warning that starts right at its topic's marker is about the keyword line;
            // another in the same topic keeps the end of its line.
            end = open.analysis.topics[static_cast<std::size_t>(topic)].keyword_end;
        }
        diagnostics.push_back(json{{"range", range_json(server.encoding, document, start, end)},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", warning.kind},
                                   {"source", "kwndx"},
                                   {"message", warning.words}});
    }
    // This error is of the whole document and has no offset, so it is shown on the first line.
    if (open.analysis.error == KWNDX_ERROR_CHARSET) {
        diagnostics.push_back(json{{"range", range_json(server.encoding, document, 0, line_end(document, 0))},
                                   {"severity", SEVERITY_ERROR},
                                   {"code", "charset"},
                                   {"source", "kwndx"},
                                   {"message", server.charset + ": not a character set that iconv knows"}});
    }
    add_translation_diagnostics(server, open, diagnostics);
    if (!open.index_note.empty()) {
        diagnostics.push_back(json{{"range", range_json(server.encoding, document, 0, line_end(document, 0))},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", "index"},
                                   {"source", "kwndx"},
                                   {"message", open.index_note}});
    }
    // Sent even when the array is empty: a client replaces what it showed for the URI with each
    // notification, so an empty one clears warnings that no longer hold.
    notify(server.out, "textDocument/publishDiagnostics",
           json{{"uri", document.uri}, {"version", document.version}, {"diagnostics", diagnostics}});
}
