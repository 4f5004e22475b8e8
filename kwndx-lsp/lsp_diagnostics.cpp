/*
 * Turns the judgement stored on an open document into the list of diagnostics the editor shows.
 * The analysis and the index note are made by the callers and kept on the OpenDocument; publish
 * only reads them and queues one notification that holds the full list. index_note works from the
 * file's path and not from the buffer, so its result is sent again with each publish until a
 * caller makes it anew.
 */
#include "kwndx-lsp/lsp_diagnostics.h"

#include <algorithm>

#include <kwndx.h>

#include "kwndx-lsp/lsp_protocol.h"
#include "platform/utf8.h"
#include "readers/help_names.h"

// A URI without a file path, a check that does not succeed, or a state other than the three named
// gives an empty string, which publish takes as no note.
std::string index_note(const std::string& uri) {
    std::string path = path_of_uri(uri);
    if (path.empty()) return "";
    kwndx_verdict verdict{};
    if (kwndx_check(path.c_str(), nullptr, &verdict, nullptr, nullptr, nullptr) != KWNDX_OK) return "";
    const char* state = verdict.state == KWNDX_STALE       ? " is out of date: "
                        : verdict.state == KWNDX_NO_INDEX  ? " does not exist: "
                        : verdict.state == KWNDX_MALFORMED ? " is not as kwndx writes one: "
                                                           : nullptr;
    if (state == nullptr) return "";
    HelpNames names = name_help_files(path.c_str(), nullptr, true);
    return names.index + state + mending_run(names, names.message, false);
}

void publish(Server& server, const OpenDocument& open) {
    const Document& document = open.document;
    json diagnostics = json::array();
    for (const Warning& warning : open.analysis.warnings) {
        // Lines count from 0. One past the last is pulled back to it, so that the lookup below
        // stays inside line_starts; set_document_text leaves at least one start even for empty
        // text.
        std::size_t line = std::min(warning.line, document.line_starts.size() - 1);
        std::size_t start = document.line_starts[line];
        std::size_t end = line_end(document, line);
        // On the character the help's set has no place for.
        if (warning.kind == "charset") {
            start = warning.offset;
            end = std::min(document.text.size(),
                           start + utf8_sequence_length(static_cast<unsigned char>(document.text[start])));
        }
        // On the keyword where the warning names one on its line.
        int topic = topic_at_line(open.analysis, line);
        // This comes after the charset case, so a warning that names a keyword is shown on the
        // keyword even then, provided the topic's keyword is not empty.
        if (topic >= 0 && !warning.keyword.empty()) {
            const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
            if (t.keyword_end > t.keyword_start) {
                start = t.keyword_start;
                end = t.keyword_end;
            }
        }
        diagnostics.push_back(json{{"range", range_json(server, document, start, end)},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", warning.kind},
                                   {"source", "kwndx"},
                                   {"message", warning.words}});
    }
    if (open.analysis.error == KWNDX_ERROR_CHARSET) {
        diagnostics.push_back(json{{"range", range_json(server, document, 0, line_end(document, 0))},
                                   {"severity", 1},
                                   {"code", "charset"},
                                   {"source", "kwndx"},
                                   {"message", server.charset + ": not a character set that iconv knows"}});
    }
    if (!open.index_note.empty()) {
        diagnostics.push_back(json{{"range", range_json(server, document, 0, line_end(document, 0))},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", "index"},
                                   {"source", "kwndx"},
                                   {"message", open.index_note}});
    }
    // Sent even when the list is empty: in the protocol each publish replaces the last one, so
    // this is how mended warnings go away.
    notify(server, "textDocument/publishDiagnostics",
           json{{"uri", document.uri}, {"version", document.version}, {"diagnostics", diagnostics}});
}
