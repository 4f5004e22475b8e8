// The answers to the requests on an open document: its outline and
// folding, following a keyword (definition, references, hover),
// completion, rename, and the quick fixes.
#pragma once

#include "kwndx-lsp/lsp_server.h"

// Each answers the request of its name (textDocument/documentSymbol, ...)
// on `open`, from the client's `params`; BadParams where they do not say
// what they must. A topic's place, as a location: its keyword line.
nlohmann::json document_symbols(const Server& server, OpenDocument& open);

nlohmann::json topic_location(const Server& server, const OpenDocument& open, int topic);

nlohmann::json definition(const Server& server, const OpenDocument& open, const nlohmann::json& params);

// The topic of the keyword at the request's position (a mention, or a
// keyword on its line): its keyword's first, or -1.
int topic_asked(const Server& server, const OpenDocument& open, const nlohmann::json& params);

nlohmann::json references(const Server& server, const OpenDocument& open, const nlohmann::json& params);

// The keyword under the cursor where it stands in the document: its
// keyword lines (as written) and its mentions (as read).
nlohmann::json document_highlights(const Server& server, const OpenDocument& open, const nlohmann::json& params);

// Every mention in the document, a link to its topic's keyword line.
nlohmann::json document_links(const Server& server, OpenDocument& open);

nlohmann::json hover(const Server& server, OpenDocument& open, const nlohmann::json& params);

nlohmann::json completion(const Server& server, OpenDocument& open, const nlohmann::json& params);

// What lies at the request's position, for a rename: a keyword on its line
// or a mention; null where there is none.
nlohmann::json prepare_rename(const Server& server, const OpenDocument& open, const nlohmann::json& params);

nlohmann::json rename(const Server& server, const OpenDocument& open, const nlohmann::json& params);

// The warnings with one obvious mend, each judged before it is offered: a
// keyword with a blank at either end loses the blanks; an index missing or
// out of date is written (kwndx.index).
nlohmann::json code_actions(const Server& server, const OpenDocument& open, const nlohmann::json& params);

// The command a code lens runs: the references of the keyword at a
// position, given as [URI, position].
constexpr char REFERENCES_COMMAND[] = "kwndx.references";

// A lens on each keyword line: "N mentions" of its keyword, which runs
// REFERENCES_COMMAND at the keyword when chosen.
nlohmann::json code_lenses(const Server& server, const OpenDocument& open);

// REFERENCES_COMMAND's answer: the keyword's lines and its mentions, as
// references gives them.
nlohmann::json command_references(const Server& server, const OpenDocument& open, const nlohmann::json& position);

nlohmann::json folding_ranges(const OpenDocument& open);
